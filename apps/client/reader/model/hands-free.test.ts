import { describe, expect, it } from 'vitest';
import {
  clampSpeedIndex,
  easeInOutCubic,
  frame,
  freshSteps,
  keyAction,
  moveSelection,
  pulseTiming,
  readPulseSpacing,
  readScrollMode,
  readerTakesKey,
  spacingMessage,
  speedLabel,
  startAutoScroll,
  step,
  type StepMemory,
} from './hands-free';

describe('keys', () => {
  it.each<[string, boolean, boolean, ReturnType<typeof keyAction>]>([
    ['1', false, false, { type: 'step', direction: -1 }],
    ['3', false, true, { type: 'step', direction: 1 }],
    ['1', true, true, { type: 'select', delta: -1 }],
    ['2', false, false, { type: 'toggle_drawer' }],
    ['2', true, true, null],
    ['4', false, false, { type: 'speed', delta: -1 }],
    ['4', true, false, null],
    ['5', false, false, { type: 'play_pause' }],
    ['5', false, true, null],
    ['5', true, false, { type: 'go_to_selected' }],
    ['6', false, false, { type: 'speed', delta: 1 }],
    ['7', false, false, null],
  ])('%s (drawer open: %s, repeat: %s)', (key, drawerOpen, repeat, action) => expect(keyAction(key, drawerOpen, repeat)).toEqual(action));

  it.each([
    [{ ctrlKey: false, altKey: false, metaKey: false }, 'DIV', true],
    [{ ctrlKey: true, altKey: false, metaKey: false }, 'DIV', false],
    [{ ctrlKey: false, altKey: false, metaKey: false }, 'INPUT', false],
    [{ ctrlKey: false, altKey: false, metaKey: false }, 'SELECT', false],
    [{ ctrlKey: false, altKey: false, metaKey: false }, null, true],
  ])('modifiers %j, focus %s → taken %s', (event, focus, taken) => expect(readerTakesKey(event, focus)).toBe(taken));
});

describe('stepping', () => {
  const screen = { viewport: 1000, maximum: 10_000 };
  const press = (memory: StepMemory, now: number, position: number, repeat = false) =>
    step(memory, { key: '3', direction: 1, repeat, now, position, ...screen });

  it('3 twice within 330 ms: a quarter, then 0.65; a third press 200 ms later: a quarter from the previous target', () => {
    const first = press(freshSteps(), 0, 0);
    expect(first.target).toBe(250);
    const second = press(first.memory, 300, 40); // smooth scrolling has not arrived yet
    expect(second.target).toBe(900);
    const third = press(second.memory, 500, 300);
    expect(third.target).toBe(1150);
    expect(third.message).toBe('Avance');
  });

  it('holding the key: a tenth per auto-repeat, each from the previous target; a late step starts from the page', () => {
    let memory = press(freshSteps(), 0, 0).memory;
    const targets: number[] = [];
    for (const now of [500, 530, 560]) {
      const moved = press(memory, now, 0, true);
      memory = moved.memory;
      targets.push(moved.target);
    }
    expect(targets).toEqual([350, 450, 550]);
    expect(press(memory, 2_000, 4_000).target).toBe(4_250);
  });

  it('stays within the document, backward says "Retour"', () => {
    const back = step(freshSteps(), { key: '1', direction: -1, repeat: false, now: 0, position: 100, ...screen });
    expect(back).toMatchObject({ target: 0, message: 'Retour' });
    expect(press(freshSteps(), 0, 9_900).target).toBe(10_000);
  });
});

describe('automatic scrolling', () => {
  it.each([
    [1, { period: 350, duration: 180 }],
    [5, { period: 1_800, duration: 650 }],
    [3, { period: 1_075, duration: 451.5 }],
  ])('spacing %s gives %j', (spacing, expected) => expect(pulseTiming(13, spacing)).toMatchObject(expected));

  it('eases in and out through the middle', () => {
    expect([0, 0.25, 0.5, 0.75, 1].map(easeInOutCubic)).toEqual([0, 0.0625, 0.5, 0.9375, 1]);
  });

  it('continuous: speed × elapsed, at most 80 ms a frame, nothing on the first', () => {
    const input = { mode: 'continuous' as const, speed: 100, spacing: 2.5, maximum: 10_000 };
    let state = startAutoScroll(500);
    state = frame(state, { ...input, now: 1_000 }).state;
    expect(state.position).toBe(500);
    state = frame(state, { ...input, now: 1_016 }).state;
    expect(state.position).toBeCloseTo(501.6);
    state = frame(state, { ...input, now: 2_000 }).state; // a stalled page jumps 80 ms, not a second
    expect(state.position).toBeCloseTo(509.6);
  });

  it('pulses: one eased move of the pulse distance, then a pause before the next; the end stops it', () => {
    const input = { mode: 'pulse' as const, speed: 100, spacing: 1, maximum: 10_000 };
    let state = startAutoScroll(0);
    state = frame(state, { ...input, now: 0 }).state;
    state = frame(state, { ...input, now: 90 }).state;
    expect(state.position).toBeCloseTo(17.5); // half the 35 px distance at half the 180 ms motion
    state = frame(state, { ...input, now: 180 }).state;
    expect(state.position).toBe(35);
    expect(state.nextPulseAt).toBe(350);
    expect(frame(state, { ...input, now: 300 }).state.position).toBe(35);
    const ending = frame(startAutoScroll(9_998), { ...input, now: 0 });
    expect(ending).toMatchObject({ ended: true, state: { position: 10_000 } });
  });
});

describe('settings and selection', () => {
  it.each([
    ['continuous', 'continuous'],
    ['pulse', 'pulse'],
    [null, 'pulse'],
    ['Continuous', 'pulse'],
  ] as const)('mode %s reads as %s', (stored, mode) => expect(readScrollMode(stored)).toBe(mode));

  it.each([
    [null, 2.5],
    ['0', 2.5],
    ['abc', 2.5],
    ['9', 5],
    ['0.5', 1],
    ['1.75', 1.75],
  ])('spacing %s reads as %s', (stored, value) => expect(readPulseSpacing(stored)).toBe(value));

  it('speeds stay within 1/10–10/10; messages keep two decimals but not ".00"', () => {
    expect(speedLabel(clampSpeedIndex(9 + 1))).toBe('10/10');
    expect(speedLabel(clampSpeedIndex(-1))).toBe('1/10');
    expect(spacingMessage(2)).toBe('Fréquence des impulsions 2');
    expect(spacingMessage(2.25)).toBe('Fréquence des impulsions 2.25');
  });

  it.each([
    [-1, 1, 5, 0],
    [-1, -1, 5, 4],
    [4, 1, 5, 0],
    [0, -1, 5, 4],
    [2, 1, 0, -1],
  ] as const)('from %s by %s among %s → %s', (selected, delta, count, expected) => expect(moveSelection(selected, delta, count)).toBe(expected));
});
