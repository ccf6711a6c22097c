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
    prefersReducedMotion: prefersReducedMotion
  };
})(window, document);
