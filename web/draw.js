// Plays the game's drawing calls on a canvas. The page hands its canvas to a worker running
// this same file where the browser can (a canvas's commit of its whole picture, paid every
// frame it changed, then happens off the main thread, beside the game's own frame); where it
// cannot, the calls are played on the main thread with the same code.
'use strict';

// One canvas and its context's state (colour, font, alignment, clip), so that only what
// changes is set: a canvas parses a colour or a font each time one is set.
function SnakePainter(make) {
  this.make = make;
  this.canvas = null;
  this.ctx = null;
  this.clipped = false;
  this.rgb = -1;
  this.a = -1;
  this.font = null;
  this.align = null;
  this.t = [1, 0, 0];
}

// DejaVu Sans first, the face the native build draws with, then what phones have.
SnakePainter.font = function (size, bold) {
  return (bold ? 'bold ' : '') + size + 'px "DejaVu Sans", Arial, Helvetica, sans-serif';
};

// A frame begins: the backing size and the letterbox transform. `alpha: false` lets the
// browser skip blending the page behind the canvas.
SnakePainter.prototype.begin = function (w, h, scale, offX, offY) {
  var c = this.canvas || (this.canvas = this.make(w, h));
  if (c.width !== w) c.width = w;
  if (c.height !== h) c.height = h;
  var g = this.ctx || (this.ctx = c.getContext('2d', { alpha: false }));
  if (this.clipped) g.restore();
  // A new size resets the context, so the state is set again from nothing each frame.
  this.clipped = false;
  this.rgb = -1;
  this.a = -1;
  this.font = null;
  this.align = null;
  this.t = [scale, offX, offY];
  g.setTransform(scale, 0, 0, scale, offX, offY);
  g.textBaseline = 'middle';
};

SnakePainter.prototype.style = function (rgb, a) {
  if (rgb === this.rgb && a === this.a) return;
  this.ctx.fillStyle = 'rgba(' + ((rgb >> 16) & 255) + ',' + ((rgb >> 8) & 255) + ',' + (rgb & 255) + ',' + a + ')';
  this.rgb = rgb;
  this.a = a;
};

// Plays one batch of calls: `words`, an ArrayBuffer of 32-bit words, and `texts`, the bytes of
// their NUL-ended texts (UTF-8). A clip covers whole backing pixels, so that a part of the
// canvas drawn again inside one gives each pixel exactly what a drawing of the whole canvas
// gives it; a soft-edged clip would blend the new picture into the old at its rim.
SnakePainter.decoder = typeof TextDecoder !== 'undefined' ? new TextDecoder() : null;
SnakePainter.prototype.play = function (words, texts) {
  var c = this.ctx, t = this.t, I = new Int32Array(words), F = new Float32Array(words);
  for (var p = 0, end = I.length; p < end;) {
    switch (I[p]) {
    case 1: { // clear: the letterbox bars too, so they take the scene's background colour
      c.setTransform(1, 0, 0, 1, 0, 0);
      var rgb = I[p + 1];
      c.fillStyle = 'rgb(' + ((rgb >> 16) & 255) + ',' + ((rgb >> 8) & 255) + ',' + (rgb & 255) + ')';
      this.rgb = -1;
      c.fillRect(0, 0, this.canvas.width, this.canvas.height);
      c.setTransform(t[0], 0, 0, t[0], t[1], t[2]);
      p += 2;
      break;
    }
    case 2:
      this.style(I[p + 1], F[p + 2]);
      c.fillRect(F[p + 3], F[p + 4], F[p + 5], F[p + 6]);
      p += 7;
      break;
    case 3:
      this.style(I[p + 1], F[p + 2]);
      c.beginPath();
      c.arc(F[p + 3], F[p + 4], F[p + 5], 0, 2 * Math.PI);
      c.fill();
      p += 6;
      break;
    case 4:
      this.style(I[p + 1], F[p + 2]);
      c.beginPath();
      c.moveTo(F[p + 3], F[p + 4]);
      c.lineTo(F[p + 5], F[p + 6]);
      c.lineTo(F[p + 7], F[p + 8]);
      c.closePath();
      c.fill();
      p += 9;
      break;
    case 5: {
      var flags = I[p + 7];
      var f = SnakePainter.font(F[p + 5], flags & 4);
      if (this.font !== f) {
        c.font = f;
        this.font = f;
      }
      var align = flags & 3;
      if (this.align !== align) {
        c.textAlign = align === 0 ? 'left' : (align === 2 ? 'right' : 'center');
        this.align = align;
      }
      this.style(I[p + 1], F[p + 2]);
      var from = I[p + 6], to = texts.indexOf(0, from);
      c.fillText(SnakePainter.decoder.decode(texts.subarray(from, to)), F[p + 3], F[p + 4]);
      p += 8;
      break;
    }
    case 6:
      if (this.clipped) {
        // The state saved before the clip comes back: what was set since is forgotten.
        c.restore();
        this.clipped = false;
        this.rgb = -1;
        this.font = null;
        this.align = null;
      }
      if (I[p + 1]) {
        c.save();
        c.setTransform(1, 0, 0, 1, 0, 0);
        c.beginPath();
        c.rect(I[p + 2], I[p + 3], I[p + 4], I[p + 5]);
        c.clip();
        c.setTransform(t[0], 0, 0, t[0], t[1], t[2]);
        this.clipped = true;
      }
      p += 6;
      break;
    default:
      throw new Error('unknown drawing call ' + I[p]);
    }
  }
};

// Compares the shown canvas with the one drawn whole, pixel for pixel, and keeps the count in
// `record`; at the first difference it keeps where, the areas the frame was redrawn in
// ([x, y, w, h] each, canvas pixels) and both pictures around it, four times as large, side by
// side (handed to `picture` as a data URL, at once or later).
SnakePainter.compare = function (a, b, areas, record, picture) {
  var r = record;
  if (!a.canvas || !b.canvas || a.canvas.width !== b.canvas.width || a.canvas.height !== b.canvas.height) return;
  var W = a.canvas.width, H = a.canvas.height;
  var p = a.ctx.getImageData(0, 0, W, H).data, q = b.ctx.getImageData(0, 0, W, H).data;
  var n = 0, box = [W, H, -1, -1];
  for (var i = 0; i < p.length; i += 4) {
    if (p[i] === q[i] && p[i + 1] === q[i + 1] && p[i + 2] === q[i + 2]) continue;
    ++n;
    var x = (i / 4) % W, y = Math.floor(i / 4 / W);
    box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
  }
  if (n > 0) {
    if (r.first < 0) {
      r.first = r.frames;
      r.where = box;
      var m = 40, x0 = Math.max(0, box[0] - m), y0 = Math.max(0, box[1] - m);
      var w = Math.min(W, box[2] + m) - x0, h = Math.min(H, box[3] + m) - y0;
      var s = a.make(8 * w + 8, 4 * h);
      var g = s.getContext('2d');
      g.imageSmoothingEnabled = false;
      g.drawImage(a.canvas, x0, y0, w, h, 0, 0, 4 * w, 4 * h);
      g.drawImage(b.canvas, x0, y0, w, h, 4 * w + 8, 0, 4 * w, 4 * h);
      picture(s);
      r.areas = [];
      for (var k = 0; k + 3 < areas.length; k += 4) r.areas.push([areas[k], areas[k + 1], areas[k + 2], areas[k + 3]]);
    }
    ++r.differing;
    r.most = Math.max(r.most, n);
  }
  ++r.frames;
};

SnakePainter.newRecord = function () {
  return { frames: 0, differing: 0, first: -1, most: 0 };
};

// A frame's calls, in the order made: ['begin', id, w, h, scale, offX, offY],
// ['play', id, words, texts], ['compare', areas].
SnakePainter.run = function (painters, calls, record, picture) {
  for (var i = 0; i < calls.length; ++i) {
    var k = calls[i];
    if (k[0] === 'begin') painters[k[1]].begin(k[2], k[3], k[4], k[5], k[6]);
    else if (k[0] === 'play') painters[k[1]].play(k[2], k[3]);
    else SnakePainter.compare(painters[0], painters[1], k[1], record, picture);
  }
};

if (typeof WorkerGlobalScope !== 'undefined' && self instanceof WorkerGlobalScope) {
  // The drawing worker. Messages: {canvas} the page's canvas, handed over once; {calls, at} a
  // frame's calls and when the page sent them; {ping} answered with {pong} once every frame
  // sent before it is drawn, with the worker's own figures. Each comparison of the two
  // canvases is answered with {check}, its record.
  var shown = null;
  var painters = [
    new SnakePainter(function () { return shown; }),
    new SnakePainter(function (w, h) { return new OffscreenCanvas(w, h); }),
  ];
  var record = null, pictures = Promise.resolve();
  // Frames drawn, the time spent drawing them, and how long after the page sent each one it was
  // drawn (milliseconds, the latest 4096).
  var figures = { frames: 0, busy: 0, delays: [] };
  var now = function () { return performance.timeOrigin + performance.now(); };
  self.onmessage = function (e) {
    var m = e.data;
    if (m.canvas) {
      shown = m.canvas;
    } else if (m.calls) {
      var start = now();
      var post = function () { self.postMessage({ check: record }); };
      var picture = function (s) {
        pictures = s.convertToBlob().then(function (blob) {
          record.picture = new FileReaderSync().readAsDataURL(blob);
          post();
        });
      };
      if (!record && m.calls.some(function (k) { return k[0] === 'compare'; })) record = SnakePainter.newRecord();
      SnakePainter.run(painters, m.calls, record, picture);
      if (record) post();
      var end = now();
      figures.frames += 1;
      figures.busy += end - start;
      figures.delays.push(end - m.at);
      if (figures.delays.length > 4096) figures.delays.splice(0, 2048);
    } else if (m.ping !== undefined) {
      // A picture of a difference is made asynchronously, and is part of the frame drawn.
      pictures.then(function () { self.postMessage({ pong: m.ping, figures: figures }); });
    }
  };
} else {
  // The page's side: the game's calls go to the worker or to a painter of the page.
  window.snakeDrawing = (function () {
    var canvas = function () { return document.getElementById('canvas'); };
    var element = function (w, h) {
      var c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      return c;
    };
    // ?offscreen=0 keeps the drawing on the main thread, as a browser without the worker's
    // canvas does.
    var wanted = new URLSearchParams(location.search).get('offscreen') !== '0';
    var can = typeof OffscreenCanvas !== 'undefined' && typeof Worker !== 'undefined' &&
      typeof HTMLCanvasElement.prototype.transferControlToOffscreen === 'function' &&
      typeof OffscreenCanvasRenderingContext2D !== 'undefined';
    var worker = null, calls = [], transfers = [], painters = null, record = null;
    var pings = 0, waiting = {}, held = [];
    var start = function () {
      if (worker || painters) return;
      if (wanted && can) {
        var offscreen = canvas().transferControlToOffscreen();
        worker = new Worker('draw.js');
        worker.onerror = function (e) { console.warn('drawing worker: ' + (e.message || e)); };
        worker.onmessage = function (e) {
          var m = e.data;
          if (m.check) window.snakeDrawCheck = m.check;
          if (m.pong !== undefined && waiting[m.pong]) {
            waiting[m.pong](m.figures);
            delete waiting[m.pong];
          }
        };
        worker.postMessage({ canvas: offscreen }, [offscreen]);
      } else {
        painters = [new SnakePainter(canvas), new SnakePainter(element)];
      }
    };
    var ping = function (resolve) {
      var n = ++pings;
      waiting[n] = resolve;
      worker.postMessage({ ping: n });
    };
    var picture = function (s) { record.picture = s.toDataURL(); };
    var add = function (call) {
      if (!painters) return calls.push(call);
      if (call[0] === 'compare' && !record) record = window.snakeDrawCheck = SnakePainter.newRecord();
      SnakePainter.run(painters, [call], record, picture);
    };
    var measurer = null, measuring = null;
    return {
      offscreen: function () { start(); return worker !== null; },
      begin: function (id, w, h, scale, offX, offY) {
        start();
        add(['begin', id, w, h, scale, offX, offY]);
      },
      // Copies of the words and the texts, which the worker takes over.
      play: function (id, words, texts) {
        if (worker) transfers.push(words, texts.buffer);
        add(['play', id, words, texts]);
      },
      compare: function (areas) { add(['compare', areas]); },
      // The frame's calls go to the worker in one message, and whoever waits for the frame is
      // answered once it is drawn.
      present: function () {
        if (!worker) return;
        if (calls.length) {
          worker.postMessage({ calls: calls, at: performance.timeOrigin + performance.now() }, transfers);
          calls = [];
          transfers = [];
        }
        held.splice(0).forEach(ping);
      },
      // A promise of the frames sent so far (and of the one being made) being drawn; it gives
      // the worker's figures, or null when the page draws for itself.
      whenDrawn: function () {
        return new Promise(function (resolve) {
          if (!worker) resolve(null);
          else if (calls.length) held.push(resolve);
          else ping(resolve);
        });
      },
      // Text widths stay on the main thread, where the game lays out its frame: a context of
      // the page's own, with the font the drawing uses.
      measure: function (text, size, bold) {
        if (!measurer) measurer = (typeof OffscreenCanvas !== 'undefined' ? new OffscreenCanvas(1, 1) : element(1, 1)).getContext('2d');
        var f = SnakePainter.font(size, bold);
        if (measuring !== f) measurer.font = measuring = f;
        return measurer.measureText(text).width;
      },
    };
  })();
}
