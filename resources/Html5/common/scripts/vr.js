/* Spin viewer of the published HTML5 page: shows one picture of a turn at a time and turns
   the object by mouse or finger (with a glide after a swipe), by the arrow keys, or by itself;
   a round lens shows the enlarged pictures. A plain script (no modules, no requests of its
   own) so that a page opened straight from the disk works. Needs commons.js (and, for old
   browsers, prototype.js) loaded before it.

   Page contract:
     _vr = new VR(containerId, smallPattern, bigPattern, lastIndex, {invert, autoPlay, fps});
       patterns are relative paths whose last '#' stands for the picture number 0..lastIndex;
       invert: the turntable turned clockwise, so the pictures play backwards to keep the
         object turning the same way as a drag to the right;
       autoPlay: start turning by itself (the user's input stops it); fps: pictures per second.
     Buttons with the ids btnAutoRot, btnManualRot and btnMagnifier, whose icons are named
     auto_rotate_*, manual_rotate_* and enlarge_* (up, over, down), call
       _vr.autoRot_onMouseOver(), autoRot_onMouseOut(), autoRot_onMouseDown(),
       autoRot_onMouseClick(), and the same four with manualRot_ and magnifier_.
     Page variables used when present: global_image_width, global_image_height (the size of
     the small pictures), global_zoom (big / small) and global_lensRadius.

   Read-only state on the container, for styling and tests: data-frame (the picture shown),
   data-mode ("auto", "manual" or "magnify"), data-loaded (small pictures loaded so far),
   aria-busy (true while loading). The lens carries data-frame and data-big ("loading" or
   "loaded"). */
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
    '.vr-lens.vr-shown{display:block}';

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
    this.loaded = [];
    this.settled = 0;  // small pictures loaded or failed
    this.preloads = [];  // kept so that the decoded pictures stay in memory
    this.bigPictures = [];
    this.mode = MODE.manual;
    this.glideSpeed = 0;  // pictures per ms
    this.drag = null;
    this.lensPoint = null;  // lens centre relative to the picture, 0..1
    this.hoveredButton = null;
    this.animation = 0;
    this.lastTick = 0;
    if (!this.container) {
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
    return C.pictureUrl(this.smallPattern, index);
  };

  VR.prototype.bigUrl = function (index) {
    return C.pictureUrl(this.bigPattern, index);
  };

  /* mode: 1 automatic rotation, 2 manual rotation, 3 magnifier (the page's mode numbers). */
  VR.prototype.setMode = function (mode) {
    if (!this.container || !MODE_NAMES[mode]) {
      return;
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
    function start(index) {
      var image = new Image();
      image.onload = function () { finish(true); };
      image.onerror = function () { finish(false); };  // passed over when turning
      function finish(ok) {
        image.onload = image.onerror = null;
        self.loaded[index] = ok;
        self.settled++;
        self._showProgress();
      }
      self.preloads[index] = image;
      image.src = self.smallUrl(index);
    }
    for (var i = 0; i < order.length; i++) {
      start(order[i]);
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
    }
    this._showPosition();  // a stand-in picture gives way to the wanted one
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
    this.container.setAttribute('data-frame', String(this.frame));
    this.container.setAttribute('aria-valuenow', String(this.frame));
    this.container.setAttribute('aria-valuetext', (this.frame + 1) + ' / ' + this.count);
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
      if (self.mode === MODE.auto) {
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
        if (dy > dx) {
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
    this.drag = { id: id, startX: x, startY: y, startPosition: this.position, samples: [{ x: x, time: time }] };
    this.container.className += ' vr-dragging';
    return true;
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
    this.drag = null;
    this.container.className = this.container.className.replace(/\s*vr-dragging/g, '');
    if (glide) {
      this.glideSpeed = this._swipeSpeed(drag.samples, time);
      this._animate();
    }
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
    var big = this._bigPicture(this.frame);
    var layers = (big.loaded ? 'url("' + big.url + '"), ' : '') + 'url("' + this.smallUrl(this.frame) + '")';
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
    this.lens.setAttribute('data-frame', String(this.frame));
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

  /* Big pictures are loaded when the lens first needs them, not with the small ones. */
  VR.prototype._bigPicture = function (index) {
    var self = this, record = this.bigPictures[index];
    if (!record) {
      record = this.bigPictures[index] = { url: this.bigUrl(index), loaded: false, image: new Image() };
      record.image.onload = function () {
        record.loaded = true;
        if (self.mode === MODE.magnify && self.frame === index) {
          self._updateLens();
        }
      };
      record.image.src = record.url;
    }
    return record;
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
    var src = node && node.getAttribute('src');
    if (src) {
      // Keep the page's folder for the icons; only the file name changes.
      node.setAttribute('src', src.replace(/[^\/\\]*$/, button.icon + '_' + state + '.png'));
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
     only after every icon has arrived. The viewer needs nothing but the document, so load()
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
