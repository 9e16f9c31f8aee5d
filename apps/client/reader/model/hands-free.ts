// Hands-free reading: six keys (a pedal or a small keypad sends the digits 1–6), stepwise scrolling
// by fractions of a screen, and automatic scrolling at ten speeds, continuous or by eased pulses.
// Pure arithmetic and decisions; the reader's view owns the page, the clock and the frames.

export const SPEEDS = [2, 3, 5, 8, 13, 21, 34, 52, 76, 108] as const; // pixels per second
export const SCROLL_MODE_KEY = 'vorameline.reader.auto-scroll-mode';
export const PULSE_SPACING_KEY = 'vorameline.reader.pulse-frequency';
export const MESSAGE_MS = 1_300;
export const HELP_LINE = 'Touches : 1/3 naviguer · 5 ouvrir · 2 fermer';

export type ScrollMode = 'continuous' | 'pulse';

export type KeyAction =
  | { type: 'step'; direction: -1 | 1 }
  | { type: 'toggle_drawer' }
  | { type: 'speed'; delta: -1 | 1 }
  | { type: 'play_pause' }
  | { type: 'select'; delta: -1 | 1 }
  | { type: 'go_to_selected' };

/** The action of a key; null for keys the reader leaves alone. Auto-repeat only repeats steps and selection. */
export function keyAction(key: string, drawerOpen: boolean, repeat: boolean): KeyAction | null {
  const once = <T extends KeyAction>(action: T): T | null => (repeat ? null : action);
  switch (key) {
    case '1':
      return drawerOpen ? { type: 'select', delta: -1 } : { type: 'step', direction: -1 };
    case '2':
      return once({ type: 'toggle_drawer' });
    case '3':
      return drawerOpen ? { type: 'select', delta: 1 } : { type: 'step', direction: 1 };
    case '4':
      return drawerOpen ? null : once({ type: 'speed', delta: -1 });
    case '5':
      return once(drawerOpen ? { type: 'go_to_selected' } : { type: 'play_pause' });
    case '6':
      return drawerOpen ? null : once({ type: 'speed', delta: 1 });
    default:
      return null;
  }
}

/** Keys reach the reader only outside form fields and without Ctrl, Alt or Meta. */
export function readerTakesKey(event: { ctrlKey: boolean; altKey: boolean; metaKey: boolean }, focusTag: string | null): boolean {
  if (event.ctrlKey || event.altKey || event.metaKey) return false;
  return focusTag !== 'INPUT' && focusTag !== 'TEXTAREA' && focusTag !== 'SELECT';
}

export function readScrollMode(stored: string | null): ScrollMode {
  return stored === 'continuous' ? 'continuous' : 'pulse';
}

/** 1–5 in quarters; unreadable or 0 gives 2.5. */
export function readPulseSpacing(stored: string | null): number {
  const value = Number(stored);
  if (stored === null || !Number.isFinite(value) || value === 0) return 2.5;
  return clampSpacing(value);
}

export function clampSpacing(value: number): number {
  return Math.min(5, Math.max(1, value));
}

export function clampSpeedIndex(index: number): number {
  return Math.min(9, Math.max(0, Math.round(index)));
}

export const speedLabel = (index: number) => `${clampSpeedIndex(index) + 1}/10`;
/** The play button's name: what it does, and at which speed ("4/10" alone reads as a fraction). */
export const autoScrollName = (index: number) => `Défilement automatique, vitesse ${clampSpeedIndex(index) + 1} sur 10`;

export function spacingMessage(value: number): string {
  return `Fréquence des impulsions ${value.toFixed(2).replace(/\.00$/, '')}`;
}

export function startMessage(mode: ScrollMode, index: number): string {
  return `${mode === 'pulse' ? 'Lecture par impulsions' : 'Lecture continue'} · ${speedLabel(index)}`;
}

// ---- stepping -------------------------------------------------------------------------------

export interface StepMemory {
  lastTarget: number | null;
  lastTargetAt: number;
  lastKey: string | null;
  lastKeyAt: number;
}

export const freshSteps = (): StepMemory => ({ lastTarget: null, lastTargetAt: -Infinity, lastKey: null, lastKeyAt: -Infinity });

/**
 * A quarter of a screen; a tenth on auto-repeat; 0.65 when the same key comes again within 330 ms
 * (that press is then forgotten, so a third one is a quarter again). Steps in quick succession
 * continue from the previous target rather than from where smooth scrolling has got to.
 */
export function step(
  memory: StepMemory,
  input: { key: string; direction: -1 | 1; repeat: boolean; now: number; position: number; viewport: number; maximum: number },
): { target: number; memory: StepMemory; message: string } {
  const next = { ...memory };
  let fraction = 0.25;
  if (input.repeat) fraction = 0.1;
  else if (memory.lastKey === input.key && input.now - memory.lastKeyAt <= 330) {
    fraction = 0.65;
    next.lastKey = null;
    next.lastKeyAt = -Infinity;
  } else {
    next.lastKey = input.key;
    next.lastKeyAt = input.now;
  }
  const base = memory.lastTarget !== null && input.now - memory.lastTargetAt < 800 ? memory.lastTarget : input.position;
  const target = Math.min(input.maximum, Math.max(0, base + input.direction * input.viewport * fraction));
  next.lastTarget = target;
  next.lastTargetAt = input.now;
  return { target, memory: next, message: input.direction < 0 ? 'Retour' : 'Avance' };
}

// ---- automatic scrolling --------------------------------------------------------------------

export interface PulseTiming {
  period: number;
  distance: number;
  duration: number;
}

export function pulseTiming(speed: number, spacing: number): PulseTiming {
  const period = 350 + 1450 * ((clampSpacing(spacing) - 1) / 4);
  return { period, distance: (speed * period) / 1000, duration: Math.min(650, Math.max(180, 0.42 * period)) };
}

export function easeInOutCubic(p: number): number {
  return p < 0.5 ? 4 * p * p * p : 1 - (-2 * p + 2) ** 3 / 2;
}

export interface AutoScroll {
  position: number;
  lastFrame: number | null;
  pulse: { start: number; from: number; to: number } | null;
  nextPulseAt: number;
}

export const startAutoScroll = (position: number): AutoScroll => ({ position, lastFrame: null, pulse: null, nextPulseAt: -Infinity });

/** One display frame: the new state, and whether the end was reached (the position is then the end). */
export function frame(
  state: AutoScroll,
  input: { now: number; mode: ScrollMode; speed: number; spacing: number; maximum: number },
): { state: AutoScroll; ended: boolean } {
  const next: AutoScroll = { ...state };
  if (input.mode === 'continuous') {
    if (state.lastFrame !== null) next.position = state.position + (Math.min(80, input.now - state.lastFrame) * input.speed) / 1000;
  } else {
    const timing = pulseTiming(input.speed, input.spacing);
    let pulse = next.pulse;
    if (!pulse && input.now >= next.nextPulseAt) {
      pulse = { start: input.now, from: next.position, to: Math.min(input.maximum, next.position + timing.distance) };
    }
    if (pulse) {
      const p = Math.min(1, (input.now - pulse.start) / timing.duration);
      next.position = pulse.from + (pulse.to - pulse.from) * easeInOutCubic(p);
      if (p >= 1) {
        next.position = pulse.to;
        next.nextPulseAt = input.now + Math.max(80, timing.period - timing.duration);
        pulse = null;
      }
    }
    next.pulse = pulse;
  }
  next.lastFrame = input.now;
  if (input.maximum - next.position <= 3) return { state: { ...next, position: input.maximum }, ended: true };
  return { state: next, ended: false };
}

/** Automatic scrolling does not start within 4 px of the end. */
export const atEnd = (position: number, maximum: number) => maximum - position <= 4;

// ---- the table of contents from the keys ------------------------------------------------------

/** Previous/next with nothing selected take the last/first entry; otherwise one step, wrapping around. */
export function moveSelection(selected: number, delta: -1 | 1, count: number): number {
  if (count === 0) return -1;
  if (selected < 0) return delta < 0 ? count - 1 : 0;
  return (selected + delta + count) % count;
}
