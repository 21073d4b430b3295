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
  const kModifiers = new Set(['Shift', 'Control', 'Alt', 'Meta', 'AltGraph', 'CapsLock', 'NumLock',
                              'ScrollLock', 'Fn', 'Hyper', 'Super', 'OS', 'Dead', 'Unidentified',
                              'Process', 'Compose']);
  // Keys that give one control byte, as a console reports them.
  const kControlBytes = {Enter: 0x0D, Escape: 0x1B, Backspace: 0x08, Tab: 0x09};

  const state = {
    keys: [],           // key results waiting for the machine: a byte, or 0x100 + code for 0 and code
    input: false,       // a key or a click since the last look (the final screen's wait)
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

  // The largest whole scale at which the picture fits the page beside its controls.
  function layout() {
    const canvas = element('screen');
    const fourThree = state.settings && state.settings.fourThree;
    const lineHeight = fourThree ? 1.2 : 1;
    const room = element('stage').getBoundingClientRect();
    const available = Math.max(window.innerHeight - room.top - element('below').offsetHeight - 16, kHeight);
    const scale = Math.max(1, Math.floor(Math.min((window.innerWidth - 16) / kWidth,
                                                  available / (kHeight * lineHeight))));
    canvas.style.width = kWidth * scale + 'px';
    canvas.style.height = Math.round(kHeight * lineHeight * scale) + 'px';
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

  function onKeyDown(event) {
    if (isControl(event.target) || kModifiers.has(event.key) || event.ctrlKey || event.metaKey) return;
    startAudio();
    event.preventDefault();
    if (event.repeat) return;
    state.input = true;
    let key;
    if (kControlBytes[event.key] !== undefined) {
      key = kControlBytes[event.key];
    } else if (event.key.length === 1 && event.key.charCodeAt(0) >= 0x20 && event.key.charCodeAt(0) < 0x7F) {
      key = event.key.charCodeAt(0);
    } else {
      // Function, cursor and editing keys: 0 and the key's code.
      key = 0x100 | (event.keyCode & 0xFF);
    }
    if (state.keys.length < kKeyBufferSize) state.keys.push(key);
  }

  function onClick(event) {
    if (isControl(event.target)) return;
    startAudio();
    state.input = true;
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
    takeKey() { return state.keys.length ? state.keys.shift() : -1; },
    keyWaiting() { return state.keys.length > 0 ? 1 : 0; },
    takeInput() {
      const had = state.input;
      state.input = false;
      state.keys.length = 0;
      return had ? 1 : 0;
    },
    restartWanted() { return state.restart ? 1 : 0; },
    // `count` samples at `samples`, machine sample `first` on, due at page time `wallMs`.
    sound(samples, count, first, wallMs, speed) {
      const source = Module.HEAP16.subarray(samples >> 1, (samples >> 1) + count);
      if (heard.samples < kHeardLimit) {
        heard.pieces.push({first: first, samples: Array.from(source)});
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
