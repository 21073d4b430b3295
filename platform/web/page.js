// The browser's side of the web platform: the canvas, the keys and taps, Web Audio, the controls
// and the address words, a hidden page's sleep, and the loop that starts a run of the show and
// starts it again when it ends.
var Module = typeof Module !== 'undefined' ? Module : {};

(function () {
  'use strict';
  const kWidth = 640;
  const kHeight = 400;
  const kSampleRate = 48000;
  // Sound is scheduled this far after its page time, so a slice of the machine late by a little
  // is still heard in time.
  const kSoundLatency = 0.05;
  // Queued sound may lag its time by this much before it is put back on time: more than the jitter
  // of the clocks as a page reads them (some browsers move the audio clock in steps of tens of
  // milliseconds).
  const kSoundMostLag = 0.25;
  const kKeyBufferSize = 16;
  // The sound buffers kept for reuse, and the shortest one made.
  const kSoundBuffers = 8;
  const kSoundBufferSamples = 4096;
  // A hidden page's sound dies away over this time constant before the audio is suspended.
  const kFadeSeconds = 0.004;
  // The shortest display frame: puts closer together than this wait for the next frame.
  const kFrameMs = 1000 / 60;
  // The words of the address that the controls set.
  const kControlWords = ['silent', 'second-sound', 'pause', 'aspect'];

  const state = {
    keys: [],           // keys pressed and not yet taken by the machine: {key, ctrl}
    clicked: false,     // a click beside the picture since the last look (the final screen's wait)
    restart: false,     // the controls changed: the run now going ends and a new one starts
    gestured: false,    // the person has pressed a key or clicked: sound may start
    audio: null,        // the AudioContext, made after a gesture when sound is wanted
    output: null,       // its one gain node, through which all sound goes
    buffers: [],        // sound buffers for reuse: {buffer, busyUntil}
    nextSample: -1,     // the machine sample that would follow the last one scheduled
    nextFrame: 0,       // and the frame of the context's clock it would play at
    position: 0,        // the machine sample (and fraction) the next output sample plays
    settings: null,     // the run's settings, from the address and the controls
    words: [],          // the address words kept, as written: [name, value or null]
    soundReady: null,   // resolves when the sound can be heard (or has waited long enough)
    noSound: '',        // why the sound did not start after a gesture, or '' when it did or may yet
    sleeper: null,      // the machine's sleep now going: {resolve, timer, hidden}
    frame: 0,           // the animation frame asked for to put the pending rectangle
    lastPut: -1e9,      // when the canvas was last put
    pending: null,      // the rectangle of the canvas to put at the next frame: {x0, y0, x1, y1}, or none
    context: null,      // the canvas's 2D context
    rows: [],           // the text mirror's rows: elements with their text
    image: null,        // the machine's RGBA as an ImageData, and where it lies
    imageAt: 0,
    placeWanted: null,  // the area the picture is to be placed in afresh, for the program
  };

  function element(id) { return document.getElementById(id); }

  function showMessage(text) {
    const message = element('message');
    message.textContent = text;
    message.hidden = !text;
  }

  // Opened from disk, the browser will not load the WebAssembly beside the page.
  if (window.location.protocol === 'file:') {
    showMessage('This page must be served over http, not opened as a file: run python3 -m http.server ' +
                'in its folder and open http://127.0.0.1:8000/');
  }
  Module.onAbort = function (what) {
    document.body.dataset.state = 'failed';
    if (window.location.protocol !== 'file:') showMessage('The show could not start: ' + what);
  };

  // The address words, name and value (null for a bare word), empty words left out.
  function addressWords() {
    const words = [];
    for (const word of window.location.search.replace(/^\?/, '').split('&')) {
      if (!word) continue;
      const eq = word.indexOf('=');
      const decode = (text) => {
        try {
          return decodeURIComponent(text.replace(/\+/g, ' '));
        } catch (e) {
          return text;
        }
      };
      words.push(eq < 0 ? [decode(word), null] : [decode(word.slice(0, eq)), decode(word.slice(eq + 1))]);
    }
    return words;
  }

  // The settings from the address, checked by the program's own option table: the words it
  // leaves out are said on the page and dropped from the address.
  function readAddress() {
    const words = addressWords();
    const lines = words.map(([name, value]) => (value === null ? name : name + '=' + value).replace(/\n/g, ' '));
    const s = JSON.parse(Module.ccall('regiscan_address', 'string', ['string'], [lines.join('\n')]));
    const dropped = new Set(s.dropped);
    // A later word of a name overrides an earlier one: only the last is kept.
    state.words = words.filter((w, i) => !dropped.has(i) && !words.slice(i + 1).some((later, j) =>
      later[0] === w[0] && !dropped.has(i + 1 + j)));
    showMessage(s.problems.join('\n'));
    return s;
  }

  function writeAddress(s) {
    const words = state.words.filter(([name]) => !kControlWords.includes(name));
    if (s.silent) words.push(['silent', null]);
    if (s.secondSound) words.push(['second-sound', null]);
    if (s.pause) words.push(['pause', String(s.pause)]);
    if (s.fourThree) words.push(['aspect', '4:3']);
    state.words = words;
    const query = words.map(([name, value]) => encodeURIComponent(name) +
      (value === null ? '' : '=' + encodeURIComponent(value).replace(/%3A/g, ':'))).join('&');
    window.history.replaceState(null, '', query ? '?' + query : window.location.pathname);
  }

  // The switch text of a run, as the command line's options spell it out.
  function switchText(s) {
    const words = [];
    if (s.silent) words.push('/s');
    if (s.secondSound) words.push('/f');
    if (s.pause) words.push('/' + s.pause);
    return words.join(' ');
  }

  // The picture fits the page's width and the height its controls leave (all of the screen in
  // fullscreen), placed in the display's own pixels by the program's rule (the address's scale):
  // fit as large as fits, whole at the largest whole number of them per pixel. The program places
  // it when it next wakes, which this wakes it for: it cannot be called into while it sleeps.
  function layout() {
    const canvas = element('screen');
    const s = state.settings;
    const ratio = window.devicePixelRatio || 1;
    let width, height;
    if (document.fullscreenElement === element('stage')) {
      width = window.innerWidth;
      height = window.innerHeight;
    } else {
      const pad = 16;
      width = document.documentElement.clientWidth - pad;
      const others = document.body.getBoundingClientRect().height - canvas.getBoundingClientRect().height;
      height = window.innerHeight - others - 1;
    }
    state.placeWanted = [Math.max(Math.floor(width * ratio), 1), Math.max(Math.floor(height * ratio), 1),
                         s.fourThree ? 1 : 0, s.scaleRule, s.scaleFixed];
    wake();
  }

  // The picture `width` x `height` of the display's pixels: at a scale of 1 or more each pixel of
  // the picture a block of the display's whole pixels, its nearest ones, so that every bar keeps
  // straight edges and its width to a pixel; `shrunk` below that, smoothly.
  function showPlace(width, height, shrunk) {
    const canvas = element('screen');
    const ratio = window.devicePixelRatio || 1;
    canvas.style.imageRendering = shrunk ? 'auto' : 'pixelated';
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
  }

  // The note on the sound; a new note may take another line, which the picture makes room for.
  function soundNote() {
    const note = element('sound-note');
    let text;
    if (state.settings.silent) {
      text = 'Silent (the silent switch is on).';
    } else if (state.settings.speed === 0) {
      text = 'No sound when the show runs unthrottled.';
    } else if (state.audio && state.audio.state === 'running') {
      text = 'Sound on.';
    } else if (state.noSound) {
      text = state.noSound;
    } else {
      text = 'Silent until you click the page: browsers allow sound only after a gesture.';
    }
    if (note.textContent === text) return;
    note.textContent = text;
    layout();
  }

  // An audio context at the machine's sample rate where the browser takes it, else at its own; null
  // when it makes none.
  function openAudio(Context) {
    for (const options of [{sampleRate: kSampleRate, latencyHint: 'playback'}, undefined]) {
      try {
        return new Context(options);
      } catch (e) {
        // the next options, or none
      }
    }
    return null;
  }

  function soundWanted() {
    const s = state.settings;
    return s !== null && !s.silent && s.speed !== 0;
  }

  // After a gesture, and only when the show is to be heard: one context and one gain node for the
  // page's life, with a ring of reused buffers that one source node a block plays into it. (An
  // AudioWorklet would add a thread of its own, woken at every render quantum, which costs more than
  // a source node a block; it also exists only in secure contexts.) The context is asked for long
  // output buffers: the sound is scheduled ahead, and the audio threads then wake less often.
  function startAudio() {
    if (!state.gestured || !soundWanted() || document.hidden) return;
    if (!state.audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      state.audio = Context ? openAudio(Context) : null;
      if (!state.audio) {
        state.noSound = Context ? 'No sound: the browser could not open its audio output.'
                                : 'No sound: this browser has no Web Audio.';
        soundNote();
        return;
      }
      state.output = state.audio.createGain();
      state.output.connect(state.audio.destination);
      state.audio.onstatechange = soundNote;
      // A run that begins after the gesture waits for the sound (a second at most), so that it is
      // heard from its start. Not running by then, the sound has no output to start on (a machine
      // with no sound device): the note says so, until it runs after all.
      const audio = state.audio;
      state.soundReady = Promise.race([audio.resume(), new Promise((resolve) => setTimeout(resolve, 1000))])
                             .catch(() => {})
                             .then(() => {
                               if (audio.state !== 'running') {
                                 state.noSound = 'No sound: the browser could not start its audio output.';
                               }
                               soundNote();
                             });
    }
    if (state.audio.state === 'suspended') {
      state.output.gain.setTargetAtTime(1, state.audio.currentTime, kFadeSeconds);
      state.audio.resume().then(soundNote, soundNote);
    }
    soundNote();
  }

  // The output samples of `count` machine samples at `source`, machine sample `first` on, played at
  // `speed` machine samples an output sample: each output sample is the machine sample it falls on,
  // so the pitch follows the speed as a tape played faster would. Sound that follows the last piece
  // on the machine clock goes on from where that piece left off. Returns the samples and the
  // machine sample the first of them plays.
  function outputSamples(source, first, speed) {
    let position = first === state.nextSample ? Math.max(state.position, first) : first;
    const from = Math.floor(position);
    const end = first + source.length;
    const out = new Float32Array(Math.max(0, Math.ceil((end - position) / speed)));
    let n = 0;
    for (; n < out.length && position < end; ++n, position += speed) {
      out[n] = source[Math.floor(position) - first] / 32768;
    }
    state.position = position;
    return [n === out.length ? out : out.subarray(0, n), from];
  }

  // A buffer of more than `count` samples that nothing plays any more: one of the kept ones when
  // one is free and long enough, else a new one that takes a free one's place when there is one.
  function soundBuffer(count) {
    const now = state.audio.currentTime;
    const free = state.buffers.findIndex((b) => b.busyUntil <= now);
    if (free >= 0 && state.buffers[free].buffer.length >= count + 4) return state.buffers[free];
    const audio = state.audio;
    const slot = {buffer: audio.createBuffer(1, Math.max(count + 4, kSoundBufferSamples), audio.sampleRate),
                  busyUntil: 0};
    if (free >= 0) {
      state.buffers[free] = slot;
    } else if (state.buffers.length < kSoundBuffers) {
      state.buffers.push(slot);
    }
    return slot;
  }

  // Plays `samples` (output samples), the first of which plays machine sample `from`, from frame
  // `frame` of the context's clock; the first seconds of each run are kept as handed to Web Audio.
  function play(samples, from, frame) {
    const slot = soundBuffer(samples.length);
    const data = slot.buffer.getChannelData(0);
    data.set(samples);
    // What follows the block in the buffer is silence, for the resampler's last steps.
    data.fill(0, samples.length, samples.length + 4);
    // Read before the buffer is played: some browsers take its contents away then.
    if (heard.samples < kHeardLimit) {
      heard.pieces.push({first: from, frame: frame, samples: Int16Array.from(data.subarray(0, samples.length),
                                                              (v) => Math.round(v * 32768))});
      heard.samples += samples.length;
    }
    const node = state.audio.createBufferSource();
    node.buffer = slot.buffer;
    node.connect(state.output);
    const rate = state.audio.sampleRate;
    node.start(frame / rate, 0, samples.length / rate);
    slot.busyUntil = (frame + samples.length) / rate + 0.01;
  }

  // The machine waits: until the time, or a key, a click or the controls; a hidden page holds it.
  function wake() {
    const sleeper = state.sleeper;
    if (!sleeper || document.hidden) return;
    state.sleeper = null;
    clearTimeout(sleeper.timer);
    sleeper.resolve(sleeper.hidden ? 1 : 0);
  }

  function onVisibility() {
    if (document.hidden) {
      if (state.sleeper) {
        clearTimeout(state.sleeper.timer);
        state.sleeper.hidden = true;
      }
      if (state.audio && state.audio.state === 'running') {
        state.output.gain.setTargetAtTime(0, state.audio.currentTime, kFadeSeconds);
        const audio = state.audio;
        setTimeout(() => { if (document.hidden) audio.suspend(); }, 10 * kFadeSeconds * 1000);
      }
    } else {
      startAudio();
      wake();
    }
  }

  function isControl(target) {
    return target && target.closest && target.closest('#controls') !== null;
  }

  function gesture() {
    state.gestured = true;
    startAudio();
  }

  function pushKey(key, ctrl) {
    if (state.keys.length < kKeyBufferSize) state.keys.push({key: key, ctrl: ctrl});
    wake();
  }

  // Every key goes to the machine, which tells a key from a modifier, but Tab, which moves the
  // focus; the page keeps its own scrolling and editing keys off the page, and leaves the browser
  // its shortcuts and F keys.
  function onKeyDown(event) {
    if (isControl(event.target) || event.key === 'Tab') return;
    gesture();
    if (!event.ctrlKey && !event.metaKey && !event.altKey && !/^F[0-9]+$/.test(event.key)) event.preventDefault();
    if (!event.repeat) pushKey(event.key, event.ctrlKey);
  }

  // A tap or click on the picture is a key (the bill); one beside it only allows sound and leaves
  // the final screen.
  function onPointerDown(event) {
    if (isControl(event.target)) return;
    gesture();
    if (event.target === element('screen')) {
      element('screen').focus();
      pushKey(' ', false);
    } else {
      state.clicked = true;
      wake();
    }
  }

  // A touch or a pen lets the page start sound only as it lifts, where a mouse does as it presses:
  // the sound a tap asks for starts then.
  function onPointerUp(event) {
    if (!isControl(event.target)) gesture();
  }

  function readControls() {
    return {silent: element('silent').checked, secondSound: element('second-sound').checked,
            pause: Number(element('pause').value), fourThree: element('four-three').checked};
  }

  function showControls(s) {
    element('silent').checked = s.silent;
    element('second-sound').checked = s.secondSound;
    element('pause').value = String(s.pause);
    element('four-three').checked = s.fourThree;
  }

  function onControlsChanged() {
    const c = readControls();
    const s = state.settings;
    const restart = c.silent !== s.silent || c.secondSound !== s.secondSound || c.pause !== s.pause;
    Object.assign(s, c);
    writeAddress(s);
    layout();
    state.gestured = true;
    startAudio();
    soundNote();
    element('screen').focus();
    if (restart) {
      state.restart = true;
      wake();
    }
  }

  function onFullscreen() {
    const stage = element('stage');
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (stage.requestFullscreen) {
      stage.requestFullscreen().catch(() => {});
    }
    element('screen').focus();
  }

  // Puts the rectangle of the machine's RGBA that holds all it changed since the last put: one put
  // a frame, since each put costs the browser far more than the pixels it copies.
  function putPending() {
    state.frame = 0;
    state.lastPut = performance.now();
    const r = state.pending;
    state.pending = null;
    if (!state.image || !r) return;
    // Opaque, as the picture is: the browser then draws nothing under it and copies it unblended.
    if (!state.context) state.context = element('screen').getContext('2d', {alpha: false});
    state.context.putImageData(state.image, 0, 0, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
  }

  // The first seconds of sound a run schedules, kept for whoever looks into the page
  // (Module.web.heard): each piece as the output samples handed to Web Audio, the first of which
  // plays machine sample `first` at frame `frame` of the context's clock.
  const kHeardLimit = 10 * kSampleRate;
  let heard = {pieces: [], samples: 0};

  Module.web = {
    get heard() { return heard; },
    // Whether the machine sleeps because the page is hidden, and the audio's state, for whoever
    // looks into the page.
    get asleepHidden() { return state.sleeper !== null && state.sleeper.hidden; },
    get audioState() { return state.audio ? state.audio.state : 'none'; },
    pass: 0,  // the pass on view, set by the page's program
    // The machine's RGBA at `rgba`, of which the pixels that changed lie in columns `x` to `x` +
    // `width` - 1 of lines `y` to `y` + `height` - 1 (none when `width` is 0); put at the browser's
    // next frame, or at once when `now`. Presents that come faster than the frames are put as one
    // rectangle around them all.
    present(rgba, x, y, width, height, now) {
      if (!state.image || state.imageAt !== rgba) {
        state.image = new ImageData(new Uint8ClampedArray(Module.HEAPU8.buffer, rgba, kWidth * kHeight * 4),
                                    kWidth, kHeight);
        state.imageAt = rgba;
      }
      if (width > 0 && height > 0) {
        const p = state.pending;
        state.pending = p ? {x0: Math.min(p.x0, x), y0: Math.min(p.y0, y), x1: Math.max(p.x1, x + width),
                             y1: Math.max(p.y1, y + height)}
                          : {x0: x, y0: y, x1: x + width, y1: y + height};
      }
      // Put at once when no put was made since the last frame began (a change a frame or more
      // after the last one: the common case, with no extra task), else at the next frame.
      if (now || (!state.frame && performance.now() - state.lastPut >= kFrameMs)) {
        if (state.frame) cancelAnimationFrame(state.frame);
        putPending();
      } else if (!state.frame && state.pending) {
        state.frame = requestAnimationFrame(putPending);
      }
    },
    // Row `row` (0 at the top) of the text plane's mirror is now `text`; a row's text is laid out
    // again only when it is new.
    textRow(row, text) {
      const mirror = element('text-plane');
      while (state.rows.length <= row) state.rows.push(mirror.appendChild(document.createElement('div')));
      const line = state.rows[row];
      if (line.text !== text) line.textContent = line.text = text;
    },
    // Writes the name of the next key pressed into `name` (`size` bytes); 0 when none waits, 1 for
    // a key, 2 for a key pressed with Ctrl.
    takeKey(name, size) {
      const k = state.keys.shift();
      if (!k) return 0;
      stringToUTF8(k.key, name, size);
      return k.ctrl ? 2 : 1;
    },
    takeClick() {
      const had = state.clicked;
      state.clicked = false;
      return had ? 1 : 0;
    },
    restartWanted() { return state.restart ? 1 : 0; },
    soundWanted() {
      return state.audio && state.audio.state === 'running' && !document.hidden && soundWanted() ? 1 : 0;
    },
    // `count` samples at `samples`, machine sample `first` on, due at page time `wallMs`, played at
    // `speed` machine seconds per second.
    sound(samples, count, first, wallMs, speed) {
      const audio = state.audio;
      if (!this.soundWanted()) return;
      const source = Module.HEAP16.subarray(samples >> 1, (samples >> 1) + count);
      const rate = audio.sampleRate;
      let frame = Math.round((audio.currentTime + (wallMs - performance.now()) / 1000 + kSoundLatency) * rate);
      // Sound that follows the last piece on the machine clock follows it without a gap, and never
      // overlaps it: where the clocks have drifted so far that the queued sound lags its time, the
      // piece's first output samples are dropped instead, which puts the sound back on time.
      let late = 0;
      if (first === state.nextSample && frame - state.nextFrame < kSoundLatency * rate) {
        if (state.nextFrame - frame >= kSoundMostLag * rate) late = state.nextFrame - frame;
        frame = state.nextFrame;
      }
      frame = Math.max(frame, Math.ceil(audio.currentTime * rate));
      // Output samples at the context's own rate, should it not have taken the machine's.
      const step = speed * kSampleRate / rate;
      const [all, from] = outputSamples(source, first, step);
      const out = all.subarray(Math.min(late, all.length));
      if (out.length > 0) play(out, Math.floor(from + (all.length - out.length) * step), frame);
      state.nextSample = first + count;
      state.nextFrame = frame + out.length;
    },
    // Resolves after `ms` milliseconds, or sooner for a key, a click or the controls; a hidden page
    // runs no timer and resolves only when shown again, with 1.
    // The area the picture is to be placed in, once after each change of the page's size (and
    // then null): width and height in the display's pixels, 4:3, the scale rule and fixed scale.
    takePlaceWanted() {
      const area = state.placeWanted;
      state.placeWanted = null;
      return area;
    },
    showPlace: showPlace,
    sleep(ms) {
      return new Promise((resolve) => {
        const sleeper = {resolve: resolve, timer: 0, hidden: document.hidden};
        state.sleeper = sleeper;
        if (!document.hidden) sleeper.timer = setTimeout(wake, ms);
      });
    },
    // The run's state (running, held, ended) and the machine time it was reached at, for whoever
    // watches the page.
    setState(name, machineSeconds) {
      document.body.dataset.state = name;
      document.body.dataset.machineSeconds = String(machineSeconds);
    },
  };

  async function runForever() {
    for (let run = 1;; ++run) {
      if (state.soundReady) await state.soundReady;
      document.body.dataset.run = String(run);
      state.restart = false;
      // Keys pressed while the page loaded belong to the first run; later ones to the run they
      // were pressed in.
      if (run > 1) state.keys.length = 0;
      if (state.frame) cancelAnimationFrame(state.frame);
      state.frame = 0;
      state.pending = null;
      state.image = null;
      heard = {pieces: [], samples: 0};
      const s = state.settings;
      await Module.ccall('regiscan_run', null, ['string', 'number', 'number', 'number'],
                         [switchText(s), s.passes, s.hold, s.speed], {async: true});
    }
  }

  // Keys and taps count from the start, while the WebAssembly still loads.
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('pointerdown', onPointerDown);
  window.addEventListener('pointerup', onPointerUp);
  document.addEventListener('visibilitychange', onVisibility);

  Module.onRuntimeInitialized = function () {
    state.settings = readAddress();
    writeAddress(state.settings);
    showControls(state.settings);
    for (const id of ['silent', 'second-sound', 'pause', 'four-three']) {
      element(id).addEventListener('change', onControlsChanged);
    }
    const fullscreen = element('fullscreen');
    if (document.fullscreenEnabled) {
      fullscreen.addEventListener('click', onFullscreen);
    } else {
      fullscreen.hidden = true;
    }
    document.addEventListener('fullscreenchange', layout);
    window.addEventListener('resize', layout);
    layout();
    startAudio();
    soundNote();
    element('screen').focus();
    runForever();
  };
})();
