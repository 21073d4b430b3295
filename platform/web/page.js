// The page's side of the web platform: the canvas, the keys, Web Audio, the controls and the
// address words, and the loop that starts a run of the show and starts it again when it ends.
var Module = typeof Module !== 'undefined' ? Module : {};

(function () {
  'use strict';
  const kWidth = 640;
  const kHeight = 400;
  const kSampleRate = 48000;
  // Sound is scheduled this far after its page time, so a slice of the machine late by a little
  // is still heard in time.
  const kSoundLatency = 0.05;
  const kKeyBufferSize = 16;

  const state = {
    keys: [],           // keys pressed and not yet taken by the machine: {key, ctrl}
    clicked: false,     // a click since the last look (the final screen's wait)
    restart: false,     // the controls changed: the run now going ends and a new one starts
    audio: null,        // the AudioContext, made at the first gesture
    nextSample: -1,     // the machine sample that would follow the last one scheduled
    nextTime: 0,        // and the audio time it would play at
    settings: null,
  };

  // The address words, the same as the command line's hyphenated switches, plus passes=N,
  // speed=FACTOR|max, hold=N and aspect=4:3.
  function readAddress() {
    const q = new URLSearchParams(window.location.search);
    const s = {silent: q.has('silent'), secondSound: q.has('second-sound'), pause: 0, passes: 0, hold: 0,
               speed: 1, fourThree: q.get('aspect') === '4:3'};
    const pause = parseInt(q.get('pause'), 10);
    if (pause >= 1 && pause <= 5) s.pause = pause;
    for (const name of ['passes', 'hold']) {
      const n = Number(q.get(name));
      if (Number.isInteger(n) && n > 0) s[name] = n;
    }
    const speed = q.get('speed');
    if (speed === 'max') {
      s.speed = 0;
    } else if (speed !== null && Number(speed) > 0 && Number.isFinite(Number(speed))) {
      s.speed = Number(speed);
    }
    return s;
  }

  function writeAddress(s) {
    const q = new URLSearchParams(window.location.search);
    for (const name of ['silent', 'second-sound', 'pause', 'aspect']) q.delete(name);
    if (s.silent) q.set('silent', '');
    if (s.secondSound) q.set('second-sound', '');
    if (s.pause) q.set('pause', String(s.pause));
    if (s.fourThree) q.set('aspect', '4:3');
    const query = q.toString().replace(/=(?=&|$)/g, '');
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

  function element(id) { return document.getElementById(id); }

  // The largest whole scale, in the display's own pixels, at which the picture fits the page
  // beside its controls: every column of a bar code keeps its width.
  function layout() {
    const canvas = element('screen');
    const fourThree = state.settings && state.settings.fourThree;
    const lineHeight = fourThree ? 1.2 : 1;
    const ratio = window.devicePixelRatio || 1;
    const room = element('stage').getBoundingClientRect();
    const available = Math.max(window.innerHeight - room.top - element('below').offsetHeight - 16, 0);
    const scale = Math.max(1, Math.floor(Math.min((window.innerWidth - 16) * ratio / kWidth,
                                                  available * ratio / (kHeight * lineHeight))));
    canvas.style.width = kWidth * scale / ratio + 'px';
    canvas.style.height = Math.round(kHeight * lineHeight * scale) / ratio + 'px';
  }

  function soundNote() {
    const note = element('sound-note');
    if (state.settings.silent) {
      note.textContent = 'Silent (the silent switch is on).';
    } else if (state.settings.speed === 0) {
      note.textContent = 'No sound when the show runs unthrottled.';
    } else if (!state.audio || state.audio.state !== 'running') {
      note.textContent = 'Silent until you click the page: browsers allow sound only after a gesture.';
    } else {
      note.textContent = 'Sound on.';
    }
  }

  function startAudio() {
    if (!state.audio) {
      const Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return;
      try {
        state.audio = new Context({sampleRate: kSampleRate});
      } catch (e) {
        state.audio = new Context();
      }
      state.audio.onstatechange = soundNote;
    }
    if (state.audio.state === 'suspended') state.audio.resume().then(soundNote, soundNote);
    soundNote();
  }

  function isControl(target) {
    return target && target.closest && target.closest('#controls') !== null;
  }

  // Every key goes to the machine, which tells a key from a modifier; the page keeps its own
  // scrolling and editing keys off the page, and leaves the browser its shortcuts and F keys.
  function onKeyDown(event) {
    if (isControl(event.target)) return;
    startAudio();
    if (!event.ctrlKey && !event.metaKey && !event.altKey && !/^F[0-9]+$/.test(event.key)) event.preventDefault();
    if (event.repeat || state.keys.length >= kKeyBufferSize) return;
    state.keys.push({key: event.key, ctrl: event.ctrlKey});
  }

  function onClick(event) {
    if (isControl(event.target)) return;
    startAudio();
    state.clicked = true;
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
    soundNote();
    if (restart) state.restart = true;
  }

  // The first seconds of sound a run hands over, whether or not they can be heard yet, kept for
  // whoever looks into the page (Module.page.heard): pieces of machine samples from `first` on.
  const kHeardLimit = 10 * kSampleRate;
  let heard = {pieces: [], samples: 0};

  Module.page = {
    get heard() { return heard; },
    present(rgba, mirror) {
      const context = element('screen').getContext('2d');
      const pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, rgba, kWidth * kHeight * 4);
      context.putImageData(new ImageData(pixels, kWidth, kHeight), 0, 0);
      if (mirror) element('text-plane').textContent = UTF8ToString(mirror);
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
    // `count` samples at `samples`, machine sample `first` on, due at page time `wallMs`.
    sound(samples, count, first, wallMs, speed) {
      const source = Module.HEAP16.subarray(samples >> 1, (samples >> 1) + count);
      if (heard.samples < kHeardLimit) {
        heard.pieces.push({first: first, samples: source.slice()});
        heard.samples += count;
      }
      const audio = state.audio;
      if (!audio || audio.state !== 'running') return;
      const buffer = audio.createBuffer(1, count, kSampleRate);
      const data = buffer.getChannelData(0);
      for (let i = 0; i < count; ++i) data[i] = source[i] / 32768;
      let when = audio.currentTime + (wallMs - performance.now()) / 1000 + kSoundLatency;
      // Sound that follows the last piece on the machine clock follows it without a gap.
      if (first === state.nextSample && Math.abs(when - state.nextTime) < kSoundLatency) when = state.nextTime;
      when = Math.max(when, audio.currentTime);
      const node = audio.createBufferSource();
      node.buffer = buffer;
      node.playbackRate.value = speed;
      node.connect(audio.destination);
      node.start(when);
      state.nextSample = first + count;
      state.nextTime = when + count / kSampleRate / speed;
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
      document.body.dataset.run = String(run);
      state.restart = false;
      state.keys.length = 0;
      heard = {pieces: [], samples: 0};
      const s = state.settings;
      await Module.ccall('regiscan_run', null, ['string', 'number', 'number', 'number'],
                         [switchText(s), s.passes, s.hold, s.speed], {async: true});
    }
  }

  Module.onRuntimeInitialized = function () {
    state.settings = readAddress();
    showControls(state.settings);
    for (const id of ['silent', 'second-sound', 'pause', 'four-three']) {
      element(id).addEventListener('change', onControlsChanged);
    }
    window.addEventListener('keydown', onKeyDown);
    window.addEventListener('pointerdown', onClick);
    window.addEventListener('resize', layout);
    layout();
    soundNote();
    runForever();
  };
})();
