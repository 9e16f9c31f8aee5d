import { describe, expect, it } from 'vitest';
import { rgba } from './image-fixtures';
import { alphaBox, analysisReport, isTrimmable, MAINTENANCE_TEXTS, NORMALISATION_MESSAGES as N, planIconNormalisation, planTrim, TRIM_MESSAGES, TRIM_THRESHOLD } from './shared-asset-pixels';

describe('icon normalisation', () => {
  it('fits a 40 px drawing of a larger transparent PNG into the 512 px square, margin 8 %, with the small-drawing warning', () => {
    const plan = planIconNormalisation(rgba(200, 100, [{ x: 30, y: 20, width: 40, height: 40 }]));
    expect(plan).toEqual({
      ok: true,
      value: { source: { x: 30, y: 20, width: 40, height: 40 }, side: 512, target: { x: 41, y: 41, width: 430, height: 430 }, warnings: [N.smallWarning], removedPercent: 92 },
    });
  });

  it('keeps the proportions of a wide drawing and centres it', () => {
    const plan = planIconNormalisation(rgba(300, 300, [{ x: 0, y: 100, width: 300, height: 100 }]), 256, 0.1);
    expect(plan.ok && plan.value.target).toEqual({ x: 26, y: 94, width: 204, height: 68 });
    expect(plan.ok && plan.value.warnings).toEqual([]);
  });

  it.each([
    [-1, { x: 0, y: 0, width: 100, height: 100 }],
    [0.5, { x: 25, y: 25, width: 50, height: 50 }],
  ])('clamps the margin ratio %s to 0–0.25', (ratio, target) => {
    const plan = planIconNormalisation(rgba(100, 100, [{ x: 0, y: 0, width: 100, height: 100 }]), 100, ratio);
    expect(plan.ok && plan.value.target).toEqual(target);
  });

  it.each([
    ['an empty PNG', rgba(50, 50), N.empty],
    ['pixels no more opaque than 8', rgba(50, 50, [{ x: 0, y: 0, width: 50, height: 50, alpha: 8 }]), N.empty],
    ['a drawing 7 px high', rgba(100, 100, [{ x: 10, y: 10, width: 80, height: 7 }]), N.tooSmall],
  ])('refuses %s', (_case, pixels, error) => {
    expect(planIconNormalisation(pixels)).toEqual({ ok: false, error });
  });

  it('warns about a thin or faint drawing: opacity below 2 % of the visible box', () => {
    const outline = rgba(200, 200, [
      { x: 0, y: 0, width: 200, height: 1 },
      { x: 0, y: 199, width: 200, height: 1 },
    ]);
    const faint = rgba(200, 200, [
      { x: 0, y: 0, width: 100, height: 100, alpha: 9 },
      { x: 100, y: 100, width: 100, height: 100, alpha: 9 },
    ]);
    expect([outline, faint].map((pixels) => { const plan = planIconNormalisation(pixels); return plan.ok && plan.value.warnings; })).toEqual([[N.thinWarning], [N.thinWarning]]);
    expect(N.removed(92)).toBe('92 % de marges transparentes retirées');
  });
});

describe('image trimming', () => {
  it('never touches a JPEG, and trims the others', () => {
    expect(['image/jpeg', 'image/png', 'image/webp'].map(isTrimmable)).toEqual([false, true, true]);
  });

  it.each([
    ['transparent borders', rgba(100, 50, [{ x: 10, y: 5, width: 50, height: 20 }]), TRIM_THRESHOLD.upload, { ok: true, value: { crop: true, box: { x: 10, y: 5, width: 50, height: 20 }, removedPercent: 80 } }],
    ['a box equal to the image', rgba(10, 10, [{ x: 0, y: 0, width: 10, height: 10 }]), TRIM_THRESHOLD.upload, { ok: true, value: { crop: false } }],
    ['faint borders kept by the maintenance threshold', rgba(10, 10, [{ x: 0, y: 0, width: 10, height: 10, alpha: 1 }, { x: 2, y: 2, width: 2, height: 2 }]), TRIM_THRESHOLD.maintenance, { ok: true, value: { crop: false } }],
    ['faint borders removed by the upload threshold', rgba(10, 10, [{ x: 0, y: 0, width: 10, height: 10, alpha: 1 }, { x: 2, y: 2, width: 2, height: 2 }]), TRIM_THRESHOLD.upload, { ok: true, value: { crop: true, box: { x: 2, y: 2, width: 2, height: 2 }, removedPercent: 96 } }],
    ['a transparent image', rgba(10, 10), TRIM_THRESHOLD.maintenance, { ok: false, error: TRIM_MESSAGES.empty }],
  ])('%s', (_case, pixels, threshold, plan) => {
    expect(planTrim(pixels, threshold)).toEqual(plan);
  });

  it('finds the box of a single pixel in a corner', () => {
    expect(alphaBox(rgba(5, 4, [{ x: 4, y: 3, width: 1, height: 1 }]), 0)).toEqual({ x: 4, y: 3, width: 1, height: 1 });
  });
});

describe('maintenance reports', () => {
  it('writes the analysis with its failures, the question and the outcome', () => {
    expect(analysisReport(5, 2, [{ name: 'Lotus', message: TRIM_MESSAGES.empty }])).toBe(
      '5 PNG actives analysées · 2 à rogner · 2 déjà ajustées.\nLotus : L’image est entièrement transparente ou presque vide.',
    );
    expect(MAINTENANCE_TEXTS.question(2)).toBe(
      'Rogner 2 image(s) partagée(s) ?\n\nSeuls les pixels totalement transparents sur les bords seront retirés. Aucun redimensionnement ne sera appliqué. Les codes et identifiants restent inchangés.',
    );
    expect([MAINTENANCE_TEXTS.done(2, 0), MAINTENANCE_TEXTS.done(1, 1)]).toEqual(['2 image(s) rognée(s).', '1 image(s) rognée(s). 1 image(s) a/ont rencontré une erreur.']);
  });
});
