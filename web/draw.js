// Plays the game's drawing calls on a canvas. Where the browser can, the page shows its picture
// as a stack of strip canvases handed to a worker running this same file: a canvas commits its
// whole picture each frame anything on it changed, so a strip the frame's changed areas miss
// costs nothing, and what the strips do cost is paid beside the game's frame, off the main
// thread. Where it cannot, the calls are played on the page's one canvas, on the main thread,
// with the same code.
'use strict';

// One canvas and its context's state (colour, font, alignment, clip), so that only what
// changes is set: a canvas parses a colour or a font each time one is set. A strip's canvas
// holds the backing rows from `top` on, and shows `rows` of them from `shown` on.
function SnakePainter(make, top, shown, rows) {
  this.make = make;
  this.top = top || 0;
  this.shown = shown || 0;
  this.rows = rows;
  this.skip = false;
  this.drew = false;
  this.canvas = null;
  this.ctx = null;
  this.clipped = false;
  this.forget();
  this.t = [1, 0, 0];
}

// What the context was last set to is no longer known (a new size, a restored clip): the next
// colour, font and alignment are set whatever they are.
SnakePainter.prototype.forget = function () {
  this.rgb = -1;
  this.a = -1;
  this.font = null;
  this.align = null;
};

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
  this.skip = false;
  this.drew = false;
  this.forget();
  this.t = [scale, offX, offY - this.top];
  g.setTransform(scale, 0, 0, scale, offX, offY - this.top);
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
// gives it; a soft-edged clip would blend the new picture into the old at its rim. A strip
// that a clip misses draws nothing under it, so that it is not committed again.
SnakePainter.decoder = typeof TextDecoder !== 'undefined' ? new TextDecoder() : null;
SnakePainter.prototype.play = function (words, texts) {
  var c = this.ctx, t = this.t, I = new Int32Array(words), F = new Float32Array(words);
  var lengths = SnakePainter.lengths;
  for (var p = 0, end = I.length; p < end;) {
    if (this.skip && I[p] !== 6) {
      p += lengths[I[p]];
      continue;
    }
    // Whether anything was drawn on this canvas in the frame: it is committed if so.
    if (I[p] !== 6) this.drew = true;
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
        this.forget();
      }
      // A strip draws only under clips that reach the rows it shows: its margins are never
      // seen, so a clip that touches one alone changes nothing seen and is not committed.
      var first = this.top + this.shown, rows = this.rows === undefined ? this.canvas.height : this.rows;
      this.skip = I[p + 1] !== 0 && (I[p + 3] + I[p + 5] <= first || I[p + 3] >= first + rows);
      if (I[p + 1] && !this.skip) {
        c.save();
        c.setTransform(1, 0, 0, 1, 0, -this.top);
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
// side (handed to `picture` as a canvas). Both are painters or strips of the same rows.
SnakePainter.compare = function (a, b, areas, record, picture) {
  var r = record, pa = a.strips || [a], pb = b.strips || [b];
  var rowsOf = function (k) { return k.rows === undefined ? k.canvas.height : k.rows; };
  var same = pa.length === pb.length && pa.every(function (k, i) {
    var o = pb[i];
    return k.canvas && o.canvas && k.top === o.top && k.shown === o.shown && k.canvas.width === o.canvas.width &&
      rowsOf(k) === rowsOf(o);
  });
  if (!same) return;
  // A strip drawn on (and so committed again) though none of the areas redrawn reaches a row it
  // shows: work that changed nothing seen. The areas are canvas pixels, rounded outward to
  // backing rows as the clips are.
  if (areas.length >= 4) {
    var s = pa[0].t[0], offY = pa[0].t[2] + pa[0].top;
    pa.forEach(function (k) {
      if (!k.drew) return;
      ++r.stripsDrawn;
      var first = k.top + k.shown, end = first + rowsOf(k), reached = false;
      for (var j = 0; j + 3 < areas.length; j += 4) {
        var y0 = Math.floor(areas[j + 1] * s + offY), y1 = Math.ceil((areas[j + 1] + areas[j + 3]) * s + offY);
        if (y1 > first && y0 < end) reached = true;
      }
      if (!reached) ++r.needless;
    });
  }
  var last = pa[pa.length - 1];
  var W = pa[0].canvas.width, H = last.top + last.shown + rowsOf(last);
  var n = 0, box = [W, H, -1, -1];
  pa.forEach(function (k, j) {
    var rows = rowsOf(k);
    var p = k.ctx.getImageData(0, k.shown, W, rows).data, q = pb[j].ctx.getImageData(0, k.shown, W, rows).data;
    for (var i = 0; i < p.length; i += 4) {
      if (p[i] === q[i] && p[i + 1] === q[i + 1] && p[i + 2] === q[i + 2]) continue;
      ++n;
      var x = (i / 4) % W, y = k.top + k.shown + Math.floor(i / 4 / W);
      box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
    }
  });
  if (n > 0) {
    if (r.first < 0) {
      r.first = r.frames;
      r.where = box;
      var m = 40, x0 = Math.max(0, box[0] - m), y0 = Math.max(0, box[1] - m);
      var w = Math.min(W, box[2] + m) - x0, h = Math.min(H, box[3] + m) - y0;
      var s = pb[0].make(8 * w + 8, 4 * h);
      var g = s.getContext('2d');
      g.imageSmoothingEnabled = false;
      g.scale(4, 4);
      [pa, pb].forEach(function (pieces, side) {
        g.save();
        g.beginPath();
        g.rect(side * (w + 2), 0, w, h);
        g.clip();
        pieces.forEach(function (k) {
          var rows = rowsOf(k);
          g.drawImage(k.canvas, 0, k.shown, W, rows, side * (w + 2) - x0, k.top + k.shown - y0, W, rows);
        });
        g.restore();
      });
      picture(s);
      r.areas = [];
      for (var j = 0; j + 3 < areas.length; j += 4) r.areas.push([areas[j], areas[j + 1], areas[j + 2], areas[j + 3]]);
    }
    ++r.differing;
    r.most = Math.max(r.most, n);
  }
  ++r.frames;
};

// Words per call, by its code.
SnakePainter.lengths = [0, 2, 7, 6, 9, 8, 6];

// The strips a canvas of `h` backing rows is shown in: [top, rows] each, about `stripCount` of
// them. Each strip's canvas reaches `stripMargin` rows past its shown rows on either side: where
// a canvas's edge cuts a shape, a browser rasterises its rim there otherwise than where a clip
// cuts it, so no edge of a strip's canvas lies on a row it shows. The page lays the strips out in
// CSS pixels, which it rounds to 64ths: whole multiples of 21 and 42 rows come out exact at the
// usual pixel ratios of phones (1.5, 1.75, 2, 2.625, 3, 3.5), so the strips meet without a
// seam or a stretch.
SnakePainter.stripCount = 8;
SnakePainter.stripMargin = 21;
SnakePainter.strips = function (h) {
  var rows = 42 * Math.ceil(h / SnakePainter.stripCount / 42), out = [];
  for (var top = 0; top < h; top += rows) out.push([top, Math.min(rows, h - top)]);
  return out;
};

// The page's picture as strips, each a painter of its own: a frame begins on each (sized to
// its rows) and each plays every batch, drawing only under the clips that reach it. `canvas(i,
// w, h)` gives strip i's canvas.
function SnakeStrips(canvas) {
  this.canvas = canvas;
  this.strips = [];
}
SnakeStrips.prototype.begin = function (w, h, scale, offX, offY) {
  var rows = SnakePainter.strips(h), strips = this.strips, canvas = this.canvas;
  rows.forEach(function (r, i) {
    var strip = strips[i], m = SnakePainter.stripMargin;
    if (!strip || strip.top !== r[0] - m || strip.rows !== r[1]) {
      // A strip that starts elsewhere is painted afresh; its context keeps no clip.
      if (strip && strip.clipped) strip.ctx.restore();
      strip = strips[i] = new SnakePainter(function (w, h) { return canvas(i, w, h); }, r[0] - m, m, r[1]);
    }
    strip.begin(w, r[1] + 2 * m, scale, offX, offY);
  });
  strips.length = rows.length;
};
SnakeStrips.prototype.play = function (words, texts) {
  for (var i = 0; i < this.strips.length; ++i) this.strips[i].play(words, texts);
};

SnakePainter.newRecord = function () {
  return { frames: 0, differing: 0, first: -1, most: 0, stripsDrawn: 0, needless: 0 };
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
  // The drawing worker. Messages: {strips} the page's strip canvases, handed over once; {calls, at} a
  // frame's calls and when the page sent them; {ping} answered with {pong} once every frame
  // sent before it is drawn, with the worker's own figures. Each comparison of the two
  // canvases is answered with {check}, its record.
  // The canvas drawn whole for the comparison is cut in the same strips, so that both pictures
  // are made with the same arithmetic.
  var offscreen = function (w, h) { return new OffscreenCanvas(w, h); };
  var painters = [null, new SnakeStrips(function (i, w, h) { return offscreen(w, h); })];
  var record = null, pictures = Promise.resolve();
  // Frames drawn, the time spent drawing them, and how long after the page sent each one it was
  // drawn (milliseconds, the latest 4096).
  var figures = { frames: 0, busy: 0, delays: [] };
  var now = function () { return performance.timeOrigin + performance.now(); };
  self.onmessage = function (e) {
    var m = e.data;
    if (m.strips) {
      painters[0] = new SnakeStrips(function (i) { return m.strips[i]; });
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
    var pings = 0, waiting = {}, held = [], strips = [], stripsFor = -1;
    // Each strip takes its share of the canvas's height, as its rows do of the backing's.
    var layStrips = function (h) {
      if (h === stripsFor) return;
      stripsFor = h;
      var rows = SnakePainter.strips(h), m = SnakePainter.stripMargin;
      // Each strip's frame shows its rows; its canvas reaches past them by the margin.
      strips.forEach(function (frame, i) {
        frame.style.display = i < rows.length ? '' : 'none';
        if (i >= rows.length) return;
        var r = rows[i][1];
        frame.style.height = (100 * r / h) + '%';
        frame.firstChild.style.top = (-100 * m / r) + '%';
        frame.firstChild.style.height = (100 * (r + 2 * m) / r) + '%';
      });
    };
    var start = function () {
      if (worker || painters) return;
      if (wanted && can) {
        // The strips lie over the page's canvas, which keeps the touches and the layout.
        var box = document.createElement('div');
        box.id = 'strips';
        canvas().after(box);
        var offscreen = [];
        for (var i = 0; i < SnakePainter.stripCount; ++i) {
          var frame = document.createElement('div'), strip = document.createElement('canvas');
          frame.appendChild(strip);
          box.appendChild(frame);
          strips.push(frame);
          offscreen.push(strip.transferControlToOffscreen());
        }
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
        worker.postMessage({ strips: offscreen }, offscreen);
        // The strips take their final layout before the first paint, so that nothing on the
        // page moves when the first frame comes: the backing's height, as the game will ask it.
        var r = canvas().getBoundingClientRect();
        layStrips(Math.max(1, Math.floor(r.height * (window.devicePixelRatio || 1) + 0.5)));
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
    // The worker starts while the game downloads, so that it is ready for the first frame.
    if (document.getElementById('canvas')) start();
    return {
      offscreen: function () { start(); return worker !== null; },
      begin: function (id, w, h, scale, offX, offY) {
        start();
        if (worker && id === 0) layStrips(h);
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
      // A frame that only began (nothing in it changed) is not posted: the worker keeps the
      // strips as they are.
      present: function () {
        if (!worker) return;
        if (calls.some(function (k) { return k[0] !== 'begin'; })) {
          worker.postMessage({ calls: calls, at: performance.timeOrigin + performance.now() }, transfers);
        }
        calls = [];
        transfers = [];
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
