import { describe, expect, it } from 'vitest';
import { changesMarkedSeen, changesSummary } from './library-messages';

describe('library messages', () => {
  it('summarises changes with plurals above one and leaves empty parts out', () => {
    expect(changesSummary({ critical: 1, content: 2, minor: 0, new: 3 })).toBe(
      '1 correction importante · 2 contenus enrichis · 3 nouveaux documents',
    );
    expect(changesSummary({ critical: 0, content: 0, minor: 2, new: 1 })).toBe('2 mises à jour · 1 nouveau document');
    expect(changesSummary({ critical: 0, content: 0, minor: 0, new: 0 })).toBe('');
    expect(changesMarkedSeen(1)).toBe('1 changement marqué comme vu.');
    expect(changesMarkedSeen(4)).toBe('4 changements marqués comme vus.');
  });
});
