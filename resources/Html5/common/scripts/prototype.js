/* Compatibility shims for older browsers, loaded before vr.js. Current browsers have all of
   these and skip every branch. */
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
