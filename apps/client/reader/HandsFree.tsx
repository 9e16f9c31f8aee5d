import { useEffect, useRef, useState } from 'preact/hooks';
import type { ReaderPorts } from './reader-ports';
import { LiveRegion } from '../ui/LiveRegion';
import {
  atEnd,
  autoScrollName,
  clampSpacing,
  clampSpeedIndex,
  frame,
  freshSteps,
  keyAction,
  MESSAGE_MS,
  moveSelection,
  PULSE_SPACING_KEY,
  readerTakesKey,
  readPulseSpacing,
  readScrollMode,
  SCROLL_MODE_KEY,
  spacingMessage,
  SPEEDS,
  speedLabel,
  startAutoScroll,
  startMessage,
  step,
  type AutoScroll,
  type ScrollMode,
} from './model/hands-free';

const page = () => globalThis.document.scrollingElement ?? globalThis.document.documentElement;
const maximumScroll = () => Math.max(0, page().scrollHeight - globalThis.innerHeight);

function stored(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function store(key: string, value: string) {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // kept for this window only
  }
}

export interface HandsFreeTargets {
  /** The table of contents' targets, in order; the drawer's keyboard selection moves among them. */
  tocTargets: readonly string[];
  drawerOpen: boolean;
  setDrawerOpen(open: boolean): void;
  noteOpen: boolean;
  closeNote(): void;
}

/** The keys, stepping and automatic scrolling of an open reading, with its message line. */
export function useHandsFree(ports: Pick<ReaderPorts, 'personalData' | 'saveReaderSettings'>, targets: HandsFreeTargets) {
  const [message, setMessage] = useState('');
  const [playing, setPlaying] = useState(false);
  const [selected, setSelected] = useState(-1);
  const [mode, setModeState] = useState<ScrollMode>(() => readScrollMode(stored(SCROLL_MODE_KEY)));
  const [spacing, setSpacingState] = useState(() => readPulseSpacing(stored(PULSE_SPACING_KEY)));
  const speedIndex = clampSpeedIndex(ports.personalData.value.readerSettings.autoSpeedIndex);

  // The frame loop reads the latest values through this box rather than through stale closures.
  const live = useRef({ mode, spacing, speedIndex, targets, selected, playing });
  live.current = { mode, spacing, speedIndex, targets, selected, playing };
  const auto = useRef<AutoScroll | null>(null);
  const request = useRef<number | null>(null);
  const steps = useRef(freshSteps());
  const messageTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const say = (text: string) => {
    setMessage(text);
    if (messageTimer.current) clearTimeout(messageTimer.current);
    messageTimer.current = setTimeout(() => setMessage(''), MESSAGE_MS);
  };

  const tick = (now: number) => {
    if (!auto.current) return;
    const { mode: currentMode, spacing: currentSpacing, speedIndex: index } = live.current;
    const { state, ended } = frame(auto.current, { now, mode: currentMode, speed: SPEEDS[index] ?? SPEEDS[3], spacing: currentSpacing, maximum: maximumScroll() });
    auto.current = state;
    page().scrollTop = state.position;
    if (ended) {
      stop(false);
      say('Fin du document');
      return;
    }
    request.current = requestAnimationFrame(tick);
  };

  function start() {
    const position = page().scrollTop;
    if (atEnd(position, maximumScroll())) {
      say('Fin du document');
      return;
    }
    auto.current = startAutoScroll(position);
    setPlaying(true);
    say(startMessage(live.current.mode, live.current.speedIndex));
    request.current = requestAnimationFrame(tick);
  }

  function stop(byMember: boolean) {
    if (request.current !== null) cancelAnimationFrame(request.current);
    request.current = null;
    if (auto.current) page().scrollTop = auto.current.position;
    const wasPlaying = auto.current !== null;
    auto.current = null;
    setPlaying(false);
    if (byMember && wasPlaying) say('Pause');
  }

  const playPause = () => (auto.current ? stop(true) : start());

  const changeSpeed = (delta: -1 | 1) => {
    const index = clampSpeedIndex(live.current.speedIndex + delta);
    void ports.saveReaderSettings({ ...ports.personalData.value.readerSettings, autoSpeedIndex: index });
    say(`Vitesse ${speedLabel(index)}`);
  };

  const setMode = (next: ScrollMode) => {
    if (next === live.current.mode) return;
    const wasPlaying = auto.current !== null;
    if (wasPlaying) stop(false);
    setModeState(next);
    live.current.mode = next;
    store(SCROLL_MODE_KEY, next);
    say(next === 'continuous' ? 'Défilement continu' : 'Défilement par impulsions');
    if (wasPlaying) start();
  };

  const setSpacing = (value: number) => {
    const clamped = clampSpacing(value);
    setSpacingState(clamped);
    store(PULSE_SPACING_KEY, String(clamped));
    say(spacingMessage(clamped));
  };

  const toggleDrawer = () => {
    const open = !live.current.targets.drawerOpen;
    if (open) stop(false);
    setSelected(-1);
    live.current.targets.setDrawerOpen(open);
  };

  const goTo = (index: number) => {
    const target = live.current.targets.tocTargets[index];
    if (target) globalThis.document.getElementById(target)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
    setSelected(-1);
    live.current.targets.setDrawerOpen(false);
  };

  const fullScreen = () => {
    const document = globalThis.document;
    const done = document.fullscreenElement ? document.exitFullscreen() : document.documentElement.requestFullscreen();
    void Promise.resolve(done).catch(() => say('Plein écran indisponible'));
  };

  useEffect(() => {
    const keydown = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && live.current.targets.noteOpen) {
        event.preventDefault();
        live.current.targets.closeNote();
        return;
      }
      const focus = globalThis.document.activeElement?.tagName ?? null;
      if (!readerTakesKey(event, focus)) return;
      const action = keyAction(event.key, live.current.targets.drawerOpen, event.repeat);
      if (!action) return;
      event.preventDefault();
      switch (action.type) {
        case 'step': {
          stop(false);
          const moved = step(steps.current, {
            key: event.key,
            direction: action.direction,
            repeat: event.repeat,
            now: performance.now(),
            position: page().scrollTop,
            viewport: globalThis.innerHeight,
            maximum: maximumScroll(),
          });
          steps.current = moved.memory;
          globalThis.scrollTo({ top: moved.target, behavior: 'smooth' });
          say(moved.message);
          return;
        }
        case 'toggle_drawer':
          return toggleDrawer();
        case 'speed':
          return changeSpeed(action.delta);
        case 'play_pause':
          return playPause();
        case 'select': {
          const next = moveSelection(live.current.selected, action.delta, live.current.targets.tocTargets.length);
          setSelected(next);
          globalThis.document.querySelector(`[data-toc-index="${next}"]`)?.scrollIntoView({ block: 'nearest' });
          return;
        }
        case 'go_to_selected':
          return goTo(live.current.selected < 0 ? 0 : live.current.selected);
      }
    };
    // A turn of the wheel or a press in the reading takes the page back from automatic scrolling.
    const interrupt = (event: Event) => {
      const target = event.target instanceof Element ? event.target : null;
      if (event.type === 'pointerdown' && target?.closest('.reader-drawer, .reader-drawer-tab, .reader-hands-free')) return;
      if (auto.current) stop(true);
    };
    globalThis.addEventListener('keydown', keydown);
    globalThis.addEventListener('wheel', interrupt, { passive: true });
    globalThis.addEventListener('pointerdown', interrupt);
    return () => {
      globalThis.removeEventListener('keydown', keydown);
      globalThis.removeEventListener('wheel', interrupt);
      globalThis.removeEventListener('pointerdown', interrupt);
      stop(false);
      if (messageTimer.current) clearTimeout(messageTimer.current);
    };
  }, []);

  return { message, playing, selected, mode, spacing, speedIndex, playPause, changeSpeed, setMode, setSpacing, toggleDrawer, fullScreen };
}

export type HandsFree = ReturnType<typeof useHandsFree>;

/** The controls beside the reading: speed, play or pause, full screen, and the advanced options. */
export function HandsFreeBar({ control }: { control: HandsFree }) {
  const [advanced, setAdvanced] = useState(false);
  return (
    <div class="reader-hands-free">
      <button type="button" title="Ralentir · touche 4" aria-label="Ralentir" onClick={() => control.changeSpeed(-1)}>
        −
      </button>
      <button type="button" title="Lecture ou pause · touche 5" aria-pressed={control.playing} onClick={control.playPause}>
        {/* Read by its hidden name: the signs and the "4/10" say little spoken. */}
        <span aria-hidden="true">
          {control.playing ? '❚❚' : '▶'} {speedLabel(control.speedIndex)}
        </span>
        <span class="visually-hidden">{autoScrollName(control.speedIndex)}</span>
      </button>
      <button type="button" title="Accélérer · touche 6" aria-label="Accélérer" onClick={() => control.changeSpeed(1)}>
        ＋
      </button>
      <button type="button" title="Plein écran système" onClick={control.fullScreen}>
        Plein écran
      </button>
      <button type="button" aria-expanded={advanced} onClick={() => setAdvanced(!advanced)}>
        Options avancées
      </button>
      {advanced && (
        <div class="reader-advanced">
          <button type="button" aria-pressed={control.mode === 'continuous'} onClick={() => control.setMode('continuous')}>
            Continu
          </button>
          <button type="button" aria-pressed={control.mode === 'pulse'} onClick={() => control.setMode('pulse')}>
            Par impulsions
          </button>
          {control.mode === 'pulse' && (
            <label>
              Fréquence des impulsions
              <input
                type="range"
                min={1}
                max={5}
                step={0.25}
                value={control.spacing}
                onChange={(e) => control.setSpacing(Number(e.currentTarget.value))}
              />
              <span class="muted">Rapprochées · Espacées</span>
            </label>
          )}
        </div>
      )}
      <LiveRegion class="reader-message" text={control.message} />
    </div>
  );
}
