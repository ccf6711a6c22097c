/* Spin viewer of the published HTML5 page: shows one picture of a turn at a time and turns
   the object by mouse or finger (with a glide after a swipe), by the arrow keys, or by itself;
   a round lens shows the enlarged pictures. A plain script (no modules, no requests of its
   own) so that a page opened straight from the disk works. Needs commons.js loaded before it.

   Page contract:
     _vr = new VR(containerId, smallPattern, bigPattern, lastIndex, {invert, autoPlay, fps});
       patterns are relative paths whose last '#' stands for the picture number 0..lastIndex;
       invert: the turntable turned clockwise, so the pictures play backwards to keep the
         object turning the same way as a drag to the right;
       autoPlay: start turning by itself (the user's input stops it); fps: pictures per second;
       branches (optional): [{name, at, trigger, zone: [x, y, width, height], last, small, big,
         thumbnail}, ...], each a run of pictures 0..last of its own (small and big patterns as
         above) that starts from root picture `at`. It is entered by its trigger ("left",
         "right", "up", "down": a drag that way; "click") begun inside its zone (in pixels of
         the small pictures) while root picture `at` is shown, or from its thumbnail in the
         strip under the picture; it plays to its last picture and stays there until the
         opposite drag or a click plays it back to the root. Its pictures are asked for when it
         is first played; the thumbnails once the root's pictures are all in and the strip is
         in view.
     Image buttons with the ids btnAutoRot, btnManualRot and btnMagnifier (24 x 24, their
     icons come from this script, so the page gives them no src and makes no request for
     them; data-icon names the one shown, auto_rotate_*, manual_rotate_* or enlarge_* with
     up, over or down), call
       _vr.autoRot_onMouseOver(), autoRot_onMouseOut(), autoRot_onMouseDown(),
       autoRot_onMouseClick(), and the same four with manualRot_ and magnifier_.
     Page variables used when present: global_image_width, global_image_height (the size of
     the small pictures), global_zoom (big / small) and global_lensRadius.

   Read-only state on the container, for styling and tests: data-frame (the picture shown),
   data-mode ("auto", "manual" or "magnify"), data-loaded (small pictures loaded so far),
   aria-busy (true while loading); in a branch also data-branch (1 for the first) with
   data-frame its step (0 the root picture it starts from, then its pictures) and, while it
   moves, data-playing ("forward" or "back"). The lens carries data-frame and data-big
   ("loading" or "loaded"). */
(function (window, document) {
  'use strict';

  var C = window.VRCommon;

  // The page's global_mode_auto_rotate, global_mode_manual_rotate and global_mode_magnify.
  var MODE = { auto: 1, manual: 2, magnify: 3 };
  var MODE_NAMES = ['', 'auto', 'manual', 'magnify'];

  var SWIPE_SAMPLE_MS = 100;  // a swipe's speed is measured over its last 100 ms
  var GLIDE_MS = 300;  // time constant of the slowing glide after a swipe
  var MAX_GLIDE_SPEED = 0.06;  // pictures per ms: a flick glides at most ~18 pictures
  var MIN_GLIDE_SPEED = 0.002;  // below 2 pictures a second the glide stops
  var MAX_TICK_MS = 100;  // after a paused (hidden) page, continue instead of jumping
  var DIRECTION_SLOP_PX = 8;  // touch movement before deciding between turning and scrolling
  var GESTURE_PX = 6;  // pointer travel that makes a press a drag (else it is a click)
  var THUMBNAIL_WIDTH = 64;  // the published strip thumbnails' width
  var REVERSE = { left: 'right', right: 'left', up: 'down', down: 'up', click: 'click' };

  var BUTTONS = [
    { prefix: 'autoRot_', id: 'btnAutoRot', icon: 'auto_rotate', mode: MODE.auto },
    { prefix: 'manualRot_', id: 'btnManualRot', icon: 'manual_rotate', mode: MODE.manual },
    { prefix: 'magnifier_', id: 'btnMagnifier', icon: 'enlarge', mode: MODE.magnify }
  ];

  var STYLE =
    '.vr-viewer{position:relative;margin:0 auto;max-width:100%;overflow:hidden;' +
    'touch-action:pan-y;user-select:none;-webkit-user-select:none;' +
    '-webkit-tap-highlight-color:transparent;cursor:grab;outline:none}' +
    '.vr-viewer:focus-visible{box-shadow:0 0 0 3px #3366ff}' +
    '.vr-viewer.vr-dragging{cursor:grabbing}' +
    // While magnifying, a finger moves the lens instead of scrolling the page.
    '.vr-viewer[data-mode=magnify]{cursor:crosshair;touch-action:none}' +
    '.vr-picture{display:block;width:100%;height:auto;pointer-events:none}' +
    '.vr-progress{position:absolute;left:0;right:0;bottom:0;height:4px;' +
    'background:rgba(0,0,0,.15);transition:opacity .5s}' +
    '.vr-progress-bar{width:0;height:100%;background:#3366ff}' +
    '.vr-viewer[aria-busy=false] .vr-progress{opacity:0}' +
    '.vr-lens{position:absolute;display:none;box-sizing:border-box;border-radius:50%;' +
    'border:2px solid #fff;box-shadow:0 0 0 1px rgba(0,0,0,.35),0 4px 14px rgba(0,0,0,.35);' +
    'background-repeat:no-repeat;background-origin:border-box;background-color:#fff;' +
    'pointer-events:none}' +
    '.vr-lens.vr-shown{display:block}' +
    // Branches entered by an upward or downward drag need the vertical drag for themselves.
    '.vr-viewer.vr-vertical{touch-action:none}' +
    '.vr-strip{display:flex;flex-wrap:wrap;justify-content:center;gap:5px;margin:4px auto}' +
    '.vr-thumb{width:' + THUMBNAIL_WIDTH + 'px;box-sizing:content-box;padding:0;margin:0;' +
    'border:1px solid #c8bfe7;background:#e4edf8;cursor:pointer;line-height:0}' +
    '.vr-thumb:hover,.vr-thumb:focus-visible{border-color:#3366ff;outline:none}' +
    '.vr-thumb[aria-pressed=true]{border-color:#3366ff;box-shadow:0 0 0 1px #3366ff}' +
    '.vr-thumb img{display:block;width:100%;height:100%}' +
    '.vr-thumb img:not([src]){visibility:hidden}';

  function readBranches(list, rootCount) {
    var branches = [];
    for (var i = 0; list && i < list.length; i++) {
      var b = list[i] || {}, zone = b.zone || [];
      var count = Math.max(1, Math.floor(Number(b.last) || 0) + 1);
      branches.push({
        number: i + 1,
        name: String(b.name || ''),
        at: C.clamp(Math.floor(Number(b.at) || 0), 0, rootCount - 1),
        trigger: String(b.trigger || ''),
        zone: { x: Number(zone[0]) || 0, y: Number(zone[1]) || 0, width: Number(zone[2]) || 0, height: Number(zone[3]) || 0 },
        pictures: new C.PictureSet(b.small, b.big, count),
        thumbnail: String(b.thumbnail || '')
      });
    }
    return branches;
  }

  function VR(containerId, smallPattern, bigPattern, lastIndex, options) {
    options = options || {};
    this.container = document.getElementById(containerId);
    this.count = Math.max(1, Math.floor(Number(lastIndex) || 0) + 1);
    this.smallPattern = String(smallPattern);
    this.bigPattern = String(bigPattern);
    this.direction = options.invert ? -1 : 1;
    this.fps = options.fps > 0 ? Number(options.fps) : 8;
    this.width = C.pageNumber('global_image_width', 0);
    this.height = C.pageNumber('global_image_height', 0);
    this.zoom = C.pageNumber('global_zoom', 2);
    this.lensRadius = C.pageNumber('global_lensRadius', 100);

    this.position = 0;  // fractional picture number; the shown picture is the nearest loaded one
    this.frame = 0;
    this.pictures = new C.PictureSet(this.smallPattern, this.bigPattern, this.count);
    this.loaded = this.pictures.loaded;
    this.settled = 0;  // small pictures loaded or failed
    this.branches = readBranches(options.branches, this.count);
    this.branch = null;  // while in a branch: {data, step, direction, wait}
    this.mode = MODE.manual;
    this.glideSpeed = 0;  // pictures per ms
    this.drag = null;
    this.lensPoint = null;  // lens centre relative to the picture, 0..1
    this.hoveredButton = null;
    this.animation = 0;
    this.lastTick = 0;
    if (!this.container) {
      this._refreshButtons();
      return;  // a page without its container keeps a dormant viewer; the handlers do nothing
    }
    this._build(options.label);
    this._bindPointer();
    this._bindKeys();
    this._bindButtons();
    this._loadPictures();
    this.setMode(options.autoPlay && !C.prefersReducedMotion() ? MODE.auto : MODE.manual);
  }

  VR.prototype.smallUrl = function (index) {
    return this.pictures.smallUrl(index);
  };

  VR.prototype.bigUrl = function (index) {
    return this.pictures.bigUrl(index);
  };

  /* mode: 1 automatic rotation, 2 manual rotation, 3 magnifier (the page's mode numbers). */
  VR.prototype.setMode = function (mode) {
    if (!this.container || !MODE_NAMES[mode]) {
      return;
    }
    if (mode === MODE.auto && this.branch) {
      this._leaveBranch();  // turning by itself is the root's
    }
    this.mode = mode;
    this.glideSpeed = 0;
    this.container.setAttribute('data-mode', MODE_NAMES[mode]);
    if (mode === MODE.magnify) {
      this.lensPoint = this.lensPoint || { x: 0.5, y: 0.5 };
      this._updateLens();
    } else {
      this._hideLens();
    }
    this._refreshButtons();
    this._animate();
  };

  VR.prototype._build = function (label) {
    var box = this.container, self = this;
    label = label || document.title || '360\u00b0 view';
    C.addStyleSheet('vr-style', STYLE);
    box.className += ' vr-viewer';
    box.tabIndex = 0;
    // A slider: it is operated with the arrow keys and has a position among the pictures.
    box.setAttribute('role', 'slider');
    box.setAttribute('aria-label', label);
    box.setAttribute('aria-valuemin', '0');
    box.setAttribute('aria-valuemax', String(this.count - 1));
    box.setAttribute('aria-busy', 'true');

    this.picture = C.element('img', 'vr-picture', box);
    this.picture.alt = label;
    this.picture.draggable = false;
    if (this.width && this.height) {
      this._setSize(this.width, this.height);
    } else {
      this.picture.onload = function () {
        self.picture.onload = null;
        self._setSize(self.picture.naturalWidth, self.picture.naturalHeight);
      };
    }
    this.picture.src = this.smallUrl(0);  // at once, before the others are queued

    this.progressBar = C.element('div', 'vr-progress-bar', C.element('div', 'vr-progress', box));
    this.lens = C.element('div', 'vr-lens', box);
    this.lens.setAttribute('aria-hidden', 'true');
    if (this.branches.length) {
      this._buildStrip();
    }
    this._publishFrame();
  };

  VR.prototype._setSize = function (width, height) {
    this.width = width;
    this.height = height;
    // max-width (style sheet) narrows it in a smaller column; the aspect ratio keeps its shape
    // before the first picture has arrived.
    C.setStyles(this.container, { width: width + 'px', aspectRatio: width + ' / ' + height });
  };

  /* All small pictures are asked for at once, in coarse-to-fine order: the browser sends them
     over as many connections as it opens to the server and keeps the order among the rest,
     and a connection that becomes free takes the next picture without waiting for this
     script. The first picture is usually in the cache already (the page preloads it). */
  VR.prototype._loadPictures = function () {
    var self = this, order = C.loadOrder(this.count);
    function settled() {
      self.settled++;
      self._showProgress();
    }
    for (var i = 0; i < order.length; i++) {
      this.pictures.load(order[i], settled);
    }
  };

  VR.prototype._showProgress = function () {
    var loadedCount = 0;
    for (var i = 0; i < this.count; i++) {
      loadedCount += this.loaded[i] ? 1 : 0;
    }
    this.progressBar.style.width = (100 * this.settled / this.count) + '%';
    this.container.setAttribute('data-loaded', String(loadedCount));
    if (this.settled === this.count) {
      this.container.setAttribute('aria-busy', 'false');
      this._offerThumbnails();
    }
    if (!this.branch) {
      this._showPosition();  // a stand-in picture gives way to the wanted one
    }
  };

  /* The loaded picture nearest to `wanted`, or the one shown when none is loaded yet. */
  VR.prototype._nearestLoaded = function (wanted) {
    for (var distance = 0; distance <= this.count / 2; distance++) {
      var before = C.mod(wanted - distance, this.count), after = C.mod(wanted + distance, this.count);
      if (this.loaded[before]) {
        return before;
      }
      if (this.loaded[after]) {
        return after;
      }
    }
    return this.frame;
  };

  VR.prototype._turnTo = function (position) {
    this.position = C.mod(position, this.count);
    this._showPosition();
  };

  VR.prototype._showPosition = function () {
    var index = this._nearestLoaded(C.mod(Math.round(this.position), this.count));
    if (index !== this.frame) {
      this.frame = index;
      this.picture.src = this.smallUrl(index);
      this._publishFrame();
    }
    if (this.mode === MODE.magnify) {
      this._updateLens();
    }
  };

  VR.prototype._publishFrame = function () {
    var box = this.container, branch = this.branch;
    if (branch) {
      box.setAttribute('data-branch', String(branch.data.number));
      box.setAttribute('data-frame', String(branch.step));
      if (branch.direction) {
        box.setAttribute('data-playing', branch.direction > 0 ? 'forward' : 'back');
      } else {
        box.removeAttribute('data-playing');
      }
      box.setAttribute('aria-valuetext', (branch.data.name || String(branch.data.number)) + ' ' + branch.step + ' / ' +
        branch.data.pictures.count);
      return;
    }
    box.removeAttribute('data-branch');
    box.removeAttribute('data-playing');
    box.setAttribute('data-frame', String(this.frame));
    box.setAttribute('aria-valuenow', String(this.frame));
    box.setAttribute('aria-valuetext', (this.frame + 1) + ' / ' + this.count);
  };

  /* One loop for automatic rotation and for the glide after a swipe; it stops when neither runs. */
  VR.prototype._animate = function () {
    var self = this;
    if (this.animation || !this._moving()) {
      return;
    }
    this.lastTick = 0;
    function tick(time) {
      var elapsed = self.lastTick ? Math.min(time - self.lastTick, MAX_TICK_MS) : 0;
      self.lastTick = time;
      if (self.branch) {
        self._stepBranch(elapsed);
      } else if (self.mode === MODE.auto) {
        self._turnTo(self.position + self.direction * self.fps * elapsed / 1000);
      } else if (self.glideSpeed) {
        self._turnTo(self.position + self.glideSpeed * elapsed);
        self.glideSpeed *= Math.exp(-elapsed / GLIDE_MS);
        if (Math.abs(self.glideSpeed) < MIN_GLIDE_SPEED) {
          self.glideSpeed = 0;
        }
      }
      self.animation = self._moving() ? window.requestAnimationFrame(tick) : 0;
    }
    this.animation = window.requestAnimationFrame(tick);
  };

  VR.prototype._moving = function () {
    if (this.branch) {
      return this.branch.direction !== 0;
    }
    return this.mode === MODE.auto || this.glideSpeed !== 0;
  };

  /* The user takes over: automatic rotation and a running glide stop. */
  VR.prototype._takeOver = function () {
    this.glideSpeed = 0;
    if (this.mode === MODE.auto) {
      this.setMode(MODE.manual);
    }
  };

  // --- Mouse, pen and finger ------------------------------------------------------------

  VR.prototype._bindPointer = function () {
    var self = this, box = this.container;
    box.addEventListener('dragstart', function (event) { event.preventDefault(); });
    if (window.PointerEvent) {
      box.addEventListener('pointerdown', function (event) {
        if (self._press(event.pointerId, event.pointerType, event.button, event.clientX, event.clientY, event.timeStamp)) {
          box.setPointerCapture(event.pointerId);
        }
      });
      box.addEventListener('pointermove', function (event) {
        self._move(event.pointerId, event.clientX, event.clientY, event.timeStamp);
      });
      box.addEventListener('pointerup', function (event) {
        self._release(event.pointerId, event.timeStamp, true);
      });
      // The browser took the gesture over (a vertical swipe scrolls the page): no glide.
      box.addEventListener('pointercancel', function (event) {
        self._release(event.pointerId, event.timeStamp, false);
      });
      box.addEventListener('pointerleave', function (event) {
        if (event.pointerType === 'mouse') {
          self._hideLens();
        }
      });
    } else {
      this._bindMouseAndTouch();
    }
  };

  /* Browsers without pointer events: the same gestures from mouse and touch events. */
  VR.prototype._bindMouseAndTouch = function () {
    var self = this, box = this.container;
    box.addEventListener('mousedown', function (event) {
      self._press('mouse', 'mouse', event.button, event.clientX, event.clientY, event.timeStamp);
    });
    document.addEventListener('mousemove', function (event) {
      self._move('mouse', event.clientX, event.clientY, event.timeStamp);
    });
    document.addEventListener('mouseup', function (event) {
      self._release('mouse', event.timeStamp, true);
    });
    box.addEventListener('mouseleave', function () { self._hideLens(); });
    box.addEventListener('touchstart', function (event) {
      var touch = event.changedTouches[0];
      self._press(touch.identifier, 'touch', 0, touch.clientX, touch.clientY, event.timeStamp);
    });
    box.addEventListener('touchmove', function (event) {
      var touch = event.changedTouches[0], drag = self.drag;
      if (drag && !drag.horizontal && self.mode !== MODE.magnify) {
        var dx = Math.abs(touch.clientX - drag.startX), dy = Math.abs(touch.clientY - drag.startY);
        if (dx < DIRECTION_SLOP_PX && dy < DIRECTION_SLOP_PX) {
          return;
        }
        if (dy > dx && !self.verticalTriggers) {
          self._release(touch.identifier, event.timeStamp, false);  // leave it to the page's scrolling
          return;
        }
        drag.horizontal = true;
      }
      event.preventDefault();
      self._move(touch.identifier, touch.clientX, touch.clientY, event.timeStamp);
    }, { passive: false });
    box.addEventListener('touchend', function (event) {
      self._release(event.changedTouches[0].identifier, event.timeStamp, true);
    });
    box.addEventListener('touchcancel', function (event) {
      self._release(event.changedTouches[0].identifier, event.timeStamp, false);
    });
  };

  /* Returns whether the viewer follows this pointer until it is released. */
  VR.prototype._press = function (id, kind, button, x, y, time) {
    if (kind === 'mouse' && button !== 0) {
      return false;
    }
    if (this.mode === MODE.magnify) {
      this._placeLens(x, y);
      return true;
    }
    this._takeOver();
    this.drag = { id: id, startX: x, startY: y, startPosition: this.position, samples: [{ x: x, time: time }],
      frame: this.frame, point: this._picturePoint(x, y), decided: false };
    this.container.className += ' vr-dragging';
    return true;
  };

  /* A screen point in pixels of the small pictures. */
  VR.prototype._picturePoint = function (clientX, clientY) {
    var rect = this.container.getBoundingClientRect();
    var width = this.width || rect.width, height = this.height || rect.height;
    return { x: (clientX - rect.left) * width / rect.width, y: (clientY - rect.top) * height / rect.height };
  };

  VR.prototype._move = function (id, x, y, time) {
    if (this.mode === MODE.magnify) {
      this._placeLens(x, y);  // a mouse hovers the lens along; a finger or pen drags it
      return;
    }
    var drag = this.drag;
    if (!drag || drag.id !== id) {
      return;
    }
    if (!drag.decided && Math.max(Math.abs(x - drag.startX), Math.abs(y - drag.startY)) >= GESTURE_PX) {
      drag.decided = true;
      var dx = x - drag.startX, dy = y - drag.startY;
      var trigger = Math.abs(dx) >= Math.abs(dy) ? (dx < 0 ? 'left' : 'right') : (dy < 0 ? 'up' : 'down');
      if (this._answerGesture(trigger, drag)) {
        this._endDrag();
        return;
      }
    }
    if (this.branch) {
      return;  // a branch plays by itself; only its gestures count
    }
    drag.samples.push({ x: x, time: time });
    while (drag.samples.length > 2 && time - drag.samples[0].time > SWIPE_SAMPLE_MS) {
      drag.samples.shift();
    }
    this._turnTo(drag.startPosition + this.direction * (x - drag.startX) / this._pixelsPerPicture());
  };

  VR.prototype._release = function (id, time, glide) {
    var drag = this.drag;
    if (!drag || drag.id !== id) {
      return;
    }
    this._endDrag();
    if (glide && !drag.decided && this._answerGesture('click', drag)) {
      return;
    }
    if (glide && !this.branch) {
      this.glideSpeed = this._swipeSpeed(drag.samples, time);
      this._animate();
    }
  };

  VR.prototype._endDrag = function () {
    this.drag = null;
    this.container.className = this.container.className.replace(/\s*vr-dragging/g, '');
  };

  /* Pictures per ms at the end of a drag; zero when the pointer rested before letting go. */
  VR.prototype._swipeSpeed = function (samples, releaseTime) {
    var first = samples[0], last = samples[samples.length - 1];
    var span = last.time - first.time;
    if (span <= 0 || releaseTime - last.time > SWIPE_SAMPLE_MS) {
      return 0;
    }
    var speed = this.direction * (last.x - first.x) / this._pixelsPerPicture() / span;
    speed = C.clamp(speed, -MAX_GLIDE_SPEED, MAX_GLIDE_SPEED);
    return Math.abs(speed) < MIN_GLIDE_SPEED ? 0 : speed;
  };

  /* A drag across the whole picture turns the object once around. */
  VR.prototype._pixelsPerPicture = function () {
    return Math.max(2, this.container.getBoundingClientRect().width / this.count);
  };

  // --- Keyboard ---------------------------------------------------------------------------

  VR.prototype._bindKeys = function () {
    var self = this;
    this.container.addEventListener('keydown', function (event) {
      if (event.altKey || event.ctrlKey || event.metaKey) {
        return;
      }
      if (self._onKey(event.key)) {
        event.preventDefault();
      }
    });
  };

  /* Right and left turn like a drag to the right or left by one picture. */
  VR.prototype._onKey = function (key) {
    if (this.branch && !((key === 'Escape' || key === 'Esc') && this.mode === MODE.magnify)) {
      // In a branch the turning keys and Escape play it back once it has finished.
      var known = /^(Arrow)?(Right|Left)$|^(Home|End|Escape|Esc| |Spacebar|Enter)$/.test(key);
      if (known && !this.branch.direction) {
        this._playBack();
      }
      return known;
    }
    var step = { ArrowRight: 1, Right: 1, ArrowLeft: -1, Left: -1 }[key];
    if (step) {
      this._takeOver();
      this._turnTo(Math.round(this.position) + step * this.direction);
      return true;
    }
    if (key === 'Home' || key === 'End') {
      this._takeOver();
      this._turnTo(key === 'Home' ? 0 : this.count - 1);
      return true;
    }
    if (key === ' ' || key === 'Spacebar' || key === 'Enter') {
      this.setMode(this.mode === MODE.auto ? MODE.manual : MODE.auto);
      return true;
    }
    if ((key === 'Escape' || key === 'Esc') && this.mode === MODE.magnify) {
      this.setMode(MODE.manual);
      return true;
    }
    return false;
  };

  // --- Magnifier ------------------------------------------------------------------------

  VR.prototype._placeLens = function (clientX, clientY) {
    var rect = this.container.getBoundingClientRect();
    var x = (clientX - rect.left) / rect.width, y = (clientY - rect.top) / rect.height;
    if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) {
      this._hideLens();
      return;
    }
    this.lensPoint = { x: x, y: y };
    this._updateLens();
  };

  /* The lens shows the big picture of the shown frame, centred on the lens point, scaled so
     that it is `zoom` times the picture on the screen; the small picture stands in below it
     until the big one has arrived. */
  VR.prototype._updateLens = function () {
    if (!this.lensPoint) {
      return;
    }
    var rect = this.container.getBoundingClientRect();
    var screenScale = this.width ? rect.width / this.width : 1;
    var radius = Math.min(this.lensRadius * screenScale, rect.width / 2, rect.height / 2);
    var bigWidth = rect.width * this.zoom, bigHeight = rect.height * this.zoom;
    var shown = this._shown(), big = this._bigPicture(shown.pictures, shown.index);
    var layers = (big.loaded ? 'url("' + big.url + '"), ' : '') + 'url("' + shown.pictures.smallUrl(shown.index) + '")';
    var centreX = this.lensPoint.x * rect.width, centreY = this.lensPoint.y * rect.height;
    C.setStyles(this.lens, {
      left: (centreX - radius) + 'px',
      top: (centreY - radius) + 'px',
      width: 2 * radius + 'px',
      height: 2 * radius + 'px',
      backgroundImage: layers,
      backgroundSize: bigWidth + 'px ' + bigHeight + 'px',
      backgroundPosition: (radius - this.lensPoint.x * bigWidth) + 'px ' + (radius - this.lensPoint.y * bigHeight) + 'px'
    });
    this.lens.setAttribute('data-frame', String(this.branch ? this.branch.step : this.frame));
    this.lens.setAttribute('data-big', big.loaded ? 'loaded' : 'loading');
    if (this.lens.className.indexOf('vr-shown') < 0) {
      this.lens.className += ' vr-shown';
    }
  };

  VR.prototype._hideLens = function () {
    if (this.lens) {
      this.lens.className = this.lens.className.replace(/\s*vr-shown/g, '');
    }
  };

  VR.prototype._bigPicture = function (pictures, index) {
    var self = this;
    return pictures.big(index, function () {
      var shown = self._shown();
      if (self.mode === MODE.magnify && shown.pictures === pictures && shown.index === index) {
        self._updateLens();
      }
    });
  };

  // --- Branches ---------------------------------------------------------------------------

  /* On the root: plays the branch of the picture shown at the press whose trigger is the
     gesture and whose zone holds the press point. In a branch that has finished: the
     opposite drag or a click plays it back. Returns whether the gesture was taken. */
  VR.prototype._answerGesture = function (trigger, drag) {
    var branch = this.branch;
    if (branch) {
      if (branch.direction || (trigger !== 'click' && trigger !== REVERSE[branch.data.trigger])) {
        return false;
      }
      this._playBack();
      return true;
    }
    for (var i = 0; i < this.branches.length; i++) {
      var b = this.branches[i], zone = b.zone, point = drag.point;
      if (b.trigger === trigger && b.at === drag.frame && point.x >= zone.x && point.x < zone.x + zone.width &&
          point.y >= zone.y && point.y < zone.y + zone.height) {
        this._playBranch(b);
        return true;
      }
    }
    return false;
  };

  /* From root picture `at` forward through the branch's pictures; each step waits for its
     picture, which the branch's first play asks for (all of them, in playing order). */
  VR.prototype._playBranch = function (b) {
    if (this.mode === MODE.auto) {
      this.setMode(MODE.manual);
    }
    this.glideSpeed = 0;
    for (var i = 0; i < b.pictures.count; i++) {
      b.pictures.load(i);
    }
    this._showThumbnail(b);
    this.position = this.frame = b.at;
    this.branch = { data: b, step: 0, direction: 1, wait: 0 };
    this._showStep();
    this._refreshStrip();
    this._animate();
  };

  VR.prototype._stepBranch = function (elapsed) {
    var branch = this.branch;
    branch.wait += elapsed;
    if (branch.wait < 1000 / this.fps) {
      return;
    }
    var next = branch.step + branch.direction;
    if (next > 0 && branch.data.pictures.loaded[next - 1] === undefined) {
      return;
    }
    branch.wait = 0;
    if (next <= 0) {
      this._leaveBranch();
      return;
    }
    branch.step = next;
    if (next === branch.data.pictures.count) {
      branch.direction = 0;  // it stays on its last picture
    }
    this._showStep();
  };

  VR.prototype._playBack = function () {
    this.branch.direction = -1;
    this.branch.wait = 0;
    this._publishFrame();
    this._animate();
  };

  /* Back on the root turn, at the picture the branch started from. */
  VR.prototype._leaveBranch = function () {
    var at = this.branch.data.at;
    this.branch = null;
    this.position = this.frame = at;
    this.frame = this._nearestLoaded(at);
    this.picture.src = this.smallUrl(this.frame);
    this._publishFrame();
    this._refreshStrip();
    if (this.mode === MODE.magnify) {
      this._updateLens();
    }
  };

  /* The picture shown: step 0 of a branch is the root picture it starts from. */
  VR.prototype._shown = function () {
    var branch = this.branch;
    if (branch && branch.step > 0) {
      return { pictures: branch.data.pictures, index: branch.step - 1 };
    }
    return { pictures: this.pictures, index: branch ? branch.data.at : this.frame };
  };

  VR.prototype._showStep = function () {
    var shown = this._shown();
    if (shown.pictures.loaded[shown.index] !== false) {  // a missing picture leaves the last one standing
      this.picture.src = shown.pictures.smallUrl(shown.index);
    }
    this._publishFrame();
    if (this.mode === MODE.magnify) {
      this._updateLens();
    }
  };

  /* The strip under the picture: a thumbnail button per branch, empty until offered. */
  VR.prototype._buildStrip = function () {
    var self = this, box = this.container, vertical = false;
    this.strip = C.element('div', 'vr-strip');
    this.strip.setAttribute('role', 'group');
    box.parentNode.insertBefore(this.strip, box.nextSibling);
    this.branches.forEach(function (b) {
      vertical = vertical || b.trigger === 'up' || b.trigger === 'down';
      var button = b.button = C.element('button', 'vr-thumb', self.strip);
      button.type = 'button';
      button.setAttribute('data-branch', String(b.number));
      button.setAttribute('aria-pressed', 'false');
      button.setAttribute('aria-label', b.name || String(b.number));
      if (b.name) {
        button.title = b.name;
      }
      if (self.width && self.height) {
        button.style.aspectRatio = self.width + ' / ' + self.height;
      }
      b.image = C.element('img', '', button);
      b.image.alt = '';
      b.image.draggable = false;
      button.addEventListener('click', function () { self._playBranch(b); });
    });
    if (vertical) {
      this.verticalTriggers = true;
      box.className += ' vr-vertical';
    }
  };

  /* Once the root's pictures are all in: the thumbnails, as soon as the strip is in view. */
  VR.prototype._offerThumbnails = function () {
    var self = this;
    if (!this.strip || this.thumbnailsOffered) {
      return;
    }
    this.thumbnailsOffered = true;
    function showAll() {
      self.branches.forEach(function (b) { self._showThumbnail(b); });
    }
    if (!window.IntersectionObserver) {
      showAll();
      return;
    }
    var watcher = new window.IntersectionObserver(function (entries) {
      for (var i = 0; i < entries.length; i++) {
        if (entries[i].isIntersecting) {
          watcher.disconnect();
          showAll();
          return;
        }
      }
    });
    watcher.observe(this.strip);
  };

  VR.prototype._showThumbnail = function (b) {
    if (b.image && b.thumbnail && !b.image.getAttribute('src')) {
      b.image.src = C.fileUrl(b.thumbnail);
    }
  };

  VR.prototype._refreshStrip = function () {
    for (var i = 0; i < this.branches.length; i++) {
      var b = this.branches[i];
      if (b.button) {
        b.button.setAttribute('aria-pressed', String(!!this.branch && this.branch.data === b));
      }
    }
  };

  // --- Buttons ----------------------------------------------------------------------------

  /* The page's image buttons become keyboard buttons as well. */
  VR.prototype._bindButtons = function () {
    var self = this;
    BUTTONS.forEach(function (button) {
      var node = document.getElementById(button.id);
      if (!node) {
        return;
      }
      node.setAttribute('role', 'button');
      node.tabIndex = 0;
      if (!node.getAttribute('aria-label') && node.title) {
        node.setAttribute('aria-label', node.title);
      }
      node.addEventListener('keydown', function (event) {
        if (event.key === 'Enter' || event.key === ' ' || event.key === 'Spacebar') {
          event.preventDefault();
          self[button.prefix + 'onMouseClick']();
        }
      });
    });
  };

  /* Icons: "down" for the active mode (and while pressed), "over" under the mouse, else "up". */
  VR.prototype._refreshButtons = function () {
    for (var i = 0; i < BUTTONS.length; i++) {
      var button = BUTTONS[i], active = this.mode === button.mode;
      this._setIcon(button, active ? 'down' : this.hoveredButton === button ? 'over' : 'up');
      var node = document.getElementById(button.id);
      if (node) {
        node.setAttribute('aria-pressed', String(active));
      }
    }
  };

  VR.prototype._setIcon = function (button, state) {
    var node = document.getElementById(button.id);
    if (node && node.getAttribute('data-icon') !== button.icon + '_' + state) {
      node.setAttribute('data-icon', button.icon + '_' + state);
      node.setAttribute('src', C.iconUrl(button.icon, state));
    }
  };

  /* The page's handlers: autoRot_onMouseOver ... magnifier_onMouseClick. */
  BUTTONS.forEach(function (button) {
    VR.prototype[button.prefix + 'onMouseOver'] = function () {
      this.hoveredButton = button;
      this._refreshButtons();
    };
    VR.prototype[button.prefix + 'onMouseOut'] = function () {
      this.hoveredButton = null;
      this._refreshButtons();
    };
    VR.prototype[button.prefix + 'onMouseDown'] = function () {
      this._setIcon(button, 'down');
    };
    VR.prototype[button.prefix + 'onMouseClick'] = function () {
      // The magnifier button toggles; the two rotation buttons select their mode.
      var leaveMagnifier = button.mode === MODE.magnify && this.mode === MODE.magnify;
      this.setMode(leaveMagnifier ? MODE.manual : button.mode);
    };
  });

  window.VR = VR;

  /* The page creates its viewer in load(), which its body runs on the window's load event:
     only after everything the page names has arrived. The viewer needs nothing but the document, so load()
     runs as soon as the document is parsed, and the body's later call does nothing. */
  function startEarly() {
    var pageLoad = window.load;
    if (typeof pageLoad !== 'function' || document.getElementById('viewer') === null) {
      return;
    }
    window.load = function () {};
    pageLoad();
  }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', startEarly);
  }
})(window, document);
