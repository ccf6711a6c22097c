/* Loaded by the published page for old Internet Explorer only (inside a conditional comment).
   The spin viewer draws with plain elements and CSS, never with a canvas, so nothing is
   needed here; the file exists so that the page's reference resolves. */
