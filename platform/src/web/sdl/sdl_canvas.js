// The window of the browser's SDL subset: the first canvas on the page.
// Every update is one putImageData of the display surface's pixels; the
// page may watch the pictures through Module.onPicture(index).
mergeInto(LibraryManager.library, {
  $kelvraCanvas: {canvas: null, context: null, pictures: 0},

  kelvra_canvas_find__deps: ['$kelvraCanvas'],
  kelvra_canvas_find: function() {
    kelvraCanvas.canvas = document.querySelector('canvas');
    return kelvraCanvas.canvas ? 0 : -1;
  },

  kelvra_canvas_open__deps: ['$kelvraCanvas'],
  kelvra_canvas_open: function(width, height) {
    var canvas = kelvraCanvas.canvas;
    if (!canvas) return -1;
    canvas.width = width;
    canvas.height = height;
    kelvraCanvas.context = canvas.getContext('2d', {alpha: false});
    kelvraCanvas.pictures = 0;
    return kelvraCanvas.context ? 0 : -1;
  },

  kelvra_canvas_present__deps: ['$kelvraCanvas'],
  kelvra_canvas_present: function(rgba, width, height, x, y, w, h) {
    var context = kelvraCanvas.context;
    if (!context) return;
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    context.putImageData(new ImageData(pixels, width, height), 0, 0, x, y, w, h);
    var index = kelvraCanvas.pictures++;
    if (Module['onPicture']) Module['onPicture'](index);
  },

  kelvra_canvas_title: function(title) {
    document.title = UTF8ToString(title);
  },

  kelvra_canvas_cursor__deps: ['$kelvraCanvas'],
  kelvra_canvas_cursor: function(shown) {
    if (kelvraCanvas.canvas) kelvraCanvas.canvas.style.cursor = shown ? '' : 'none';
  },

  kelvra_canvas_close__deps: ['$kelvraCanvas'],
  kelvra_canvas_close: function() {
    if (kelvraCanvas.canvas) kelvraCanvas.canvas.style.cursor = '';
    kelvraCanvas.context = null;
  },
});
