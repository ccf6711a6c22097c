/* Helpers shared by the spin viewer (vr.js). Plain script, no modules, so that a page opened
   straight from the disk works; defines the one global VRCommon. */

/* Shims for older browsers first; current browsers have all of these and skip every branch.
   (They live here rather than in a file of their own: a request that carries nothing for
   current browsers would only hold up the pictures.) */
(function (window) {
  'use strict';

  if (!Date.now) {
    Date.now = function () { return new Date().getTime(); };
  }

  if (!window.performance || typeof window.performance.now !== 'function') {
    var start = Date.now();
    window.performance = window.performance || {};
    window.performance.now = function () { return Date.now() - start; };
  }

  if (!window.requestAnimationFrame) {
    // A 60 Hz timer stands in; callers receive the same kind of time stamp as from the real one.
    window.requestAnimationFrame = function (callback) {
      return window.setTimeout(function () { callback(window.performance.now()); }, 16);
    };
    window.cancelAnimationFrame = function (id) { window.clearTimeout(id); };
  }
})(window);

var VRCommon = (function (window, document) {
  'use strict';

  function mod(value, count) {
    return ((value % count) + count) % count;
  }

  function clamp(value, low, high) {
    return Math.min(high, Math.max(low, value));
  }

  /* Picture numbers 0..count-1 in coarse-to-fine order: every fourth picture first, then the
     remaining even ones, then the odd ones. After the first quarter has arrived a drag already
     passes through the whole turn, only with bigger steps. */
  function loadOrder(count) {
    var order = [], taken = [], strides = [4, 2, 1];
    for (var s = 0; s < strides.length; s++) {
      for (var i = 0; i < count; i += strides[s]) {
        if (!taken[i]) {
          taken[i] = true;
          order.push(i);
        }
      }
    }
    return order;
  }

  /* The address of picture `index` of a pattern such as "name_files/small/#.jpg". The pattern is
     a plain relative path, not an address: the last '#' is the picture number, and the rest is
     encoded so that page names with spaces, '#', '%' or non-Latin letters still work. */
  function pictureUrl(pattern, index) {
    var at = pattern.lastIndexOf('#');
    if (at < 0) {
      return encodePath(pattern);
    }
    return encodePath(pattern.slice(0, at)) + index + encodePath(pattern.slice(at + 1));
  }

  /* The address of a plain relative path (no picture number in it). */
  function fileUrl(path) {
    return encodePath(path);
  }

  function encodePath(path) {
    return encodeURI(path).replace(/#/g, '%23').replace(/\?/g, '%3F');
  }

  /* A positive number set by the page as a global variable (the page declares them with `var`),
     or the fallback when the page left it out. */
  function pageNumber(name, fallback) {
    var value = window[name];
    return typeof value === 'number' && isFinite(value) && value > 0 ? value : fallback;
  }

  function element(tag, className, parent) {
    var node = document.createElement(tag);
    node.className = className;
    if (parent) {
      parent.appendChild(node);
    }
    return node;
  }

  function setStyles(node, styles) {
    for (var name in styles) {
      if (Object.prototype.hasOwnProperty.call(styles, name)) {
        node.style[name] = styles[name];
      }
    }
    return node;
  }

  /* Adds the viewer's style sheet once per page; rules that need selectors (focus ring,
     modes) cannot be inline styles. */
  function addStyleSheet(id, text) {
    if (document.getElementById(id)) {
      return;
    }
    var sheet = document.createElement('style');
    sheet.id = id;
    sheet.appendChild(document.createTextNode(text));
    (document.head || document.documentElement).appendChild(sheet);
  }

  function prefersReducedMotion() {
    return !!(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
  }

  /* The small and big pictures of one run: the root's turn or a branch. */
  function PictureSet(smallPattern, bigPattern, count) {
    this.smallPattern = String(smallPattern);
    this.bigPattern = String(bigPattern);
    this.count = count;
    this.loaded = [];  // per picture: true when arrived, false when it failed, unset before
    this.images = [];  // kept so that the decoded pictures stay in memory
    this.bigPictures = [];
  }

  PictureSet.prototype.smallUrl = function (index) {
    return pictureUrl(this.smallPattern, index);
  };

  PictureSet.prototype.bigUrl = function (index) {
    return pictureUrl(this.bigPattern, index);
  };

  /* Asks for small picture `index` once; done(ok) when it has arrived or failed. */
  PictureSet.prototype.load = function (index, done) {
    if (this.images[index]) {
      return;
    }
    var self = this, image = new Image();
    image.onload = function () { finish(true); };
    image.onerror = function () { finish(false); };  // passed over when turning
    function finish(ok) {
      image.onload = image.onerror = null;
      self.loaded[index] = ok;
      if (done) {
        done(ok);
      }
    }
    this.images[index] = image;
    image.src = this.smallUrl(index);
  };

  /* Big pictures are loaded when the lens first needs them, not with the small ones. */
  PictureSet.prototype.big = function (index, arrived) {
    var record = this.bigPictures[index];
    if (!record) {
      record = this.bigPictures[index] = { url: this.bigUrl(index), loaded: false, image: new Image() };
      record.image.onload = function () {
        record.loaded = true;
        arrived();
      };
      record.image.src = record.url;
    }
    return record;
  };

  /* The button icons: a glyph on a rounded face, in the colours of each state. */
  var ICON_STATES = {
    up: { face: '#f4f6fb', edge: '#9aa4b8', ink: '#33415c' },
    over: { face: '#e3eaff', edge: '#3366ff', ink: '#3366ff' },
    down: { face: '#3366ff', edge: '#2446b8', ink: '#ffffff' }
  };
  var GLYPHS = {
    // A circular arrow around a play mark: turning by itself.
    auto_rotate: '<path d="M5 12 A7 7 0 1 1 12.5 19" fill="none" stroke="INK" stroke-width="2" stroke-linecap="round"/>' +
      '<polygon points="8.5,19 13,15.6 13,22.4" fill="INK"/><polygon points="10.5,9 15,12 10.5,15" fill="INK"/>',
    // A fingertip above a curved arrow pointing both ways: turning by hand.
    manual_rotate: '<path d="M5 12.5 Q12 19 19 12.5" fill="none" stroke="INK" stroke-width="2" stroke-linecap="round"/>' +
      '<polygon points="2.4,10 8.1,11 3.8,15.8" fill="INK"/><polygon points="21.6,10 15.9,11 20.2,15.8" fill="INK"/>' +
      '<path d="M12 4.5 V10.5" stroke="INK" stroke-width="3.4" stroke-linecap="round"/>',
    // A magnifying glass with a plus: the lens.
    enlarge: '<circle cx="10.5" cy="10.5" r="5.6" fill="none" stroke="INK" stroke-width="2"/>' +
      '<path d="M14.6 14.6 L19.2 19.2" stroke="INK" stroke-width="3" stroke-linecap="round"/>' +
      '<path d="M10.5 7.8 V13.2 M7.8 10.5 H13.2" stroke="INK" stroke-width="1.6" stroke-linecap="round"/>'
  };
  var iconCache = {};

  function iconUrl(glyph, state) {
    var key = glyph + '_' + state;
    if (!iconCache[key]) {
      var colours = ICON_STATES[state];
      var svg = '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">' +
        '<rect x="0.5" y="0.5" width="23" height="23" rx="5" fill="' + colours.face + '" stroke="' + colours.edge + '"/>' +
        GLYPHS[glyph].replace(/INK/g, colours.ink) + '</svg>';
      iconCache[key] = 'data:image/svg+xml,' + encodeURIComponent(svg);
    }
    return iconCache[key];
  }

  return {
    mod: mod,
    clamp: clamp,
    loadOrder: loadOrder,
    pictureUrl: pictureUrl,
    fileUrl: fileUrl,
    pageNumber: pageNumber,
    element: element,
    setStyles: setStyles,
    addStyleSheet: addStyleSheet,
    prefersReducedMotion: prefersReducedMotion,
    PictureSet: PictureSet,
    iconUrl: iconUrl
  };
})(window, document);
