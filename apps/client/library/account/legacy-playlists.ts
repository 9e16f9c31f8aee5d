// The previous generation's playlists ("puja-playlists"), carried over once into personal
// practices. Items whose content is not in the library stay, marked unavailable.

import type { PersonalComposition, PersonalCompositionItem } from './personal-data';
import { isRecord, trimmed } from '../../content/json-values';

export interface LegacyCarryOver {
  compositions: PersonalComposition[];
  migratedItems: number;
  unavailableItems: number;
}


function lastSegment(key: string): string {
  const segments = key.replace(/\\/g, '/').split('/');
  return segments[segments.length - 1] ?? '';
}

// "packages\rudra.zip" and "user@example.com" both name the content "rudra".
export function legacyContentId(key: string): string {
  return lastSegment(key)
    .replace(/\.zip$/i, '')
    .replace(/@\d[A-Za-z0-9_.-]*$/, '');
}

export function readLegacyPlaylists(stored: string | null, knownContentIds: ReadonlySet<string>): LegacyCarryOver {
  const result: LegacyCarryOver = { compositions: [], migratedItems: 0, unavailableItems: 0 };
  let parsed: unknown;
  try {
    parsed = stored === null ? null : JSON.parse(stored);
  } catch {
    return result;
  }
  if (!Array.isArray(parsed)) return result;
  const byId = new Map<string, PersonalComposition>();
  parsed.forEach((entry, index) => {
    if (!isRecord(entry) || !trimmed(entry.name) || !Array.isArray(entry.items)) return;
    const id = trimmed(entry.id) || `legacy-composition-${index + 1}`;
    const items: PersonalCompositionItem[] = [];
    let migrated = 0;
    let unavailable = 0;
    entry.items.forEach((raw, itemIndex) => {
      if (!isRecord(raw)) return;
      const textId = trimmed(raw.textId);
      const key = trimmed(raw.key);
      if (!textId && !key) return;
      const contentId = textId || legacyContentId(key) || `legacy-unavailable:${key}`;
      const item: PersonalCompositionItem = { id: `legacy-${id}-${itemIndex + 1}`, contentId };
      const title = key ? lastSegment(key).replace(/\.zip$/i, '') : textId;
      if (title) item.titleSnapshot = title;
      const versionSeen = trimmed(raw.versionSeen);
      if (versionSeen) item.versionSeen = versionSeen;
      if (key) item.legacyKey = key;
      items.push(item);
      if (knownContentIds.has(contentId)) migrated++;
      else unavailable++;
    });
    if (items.length === 0) return;
    const time = typeof entry.updatedAt === 'number' && Number.isFinite(entry.updatedAt) ? new Date(entry.updatedAt) : new Date(0);
    const stamp = Number.isNaN(time.getTime()) ? new Date(0).toISOString() : time.toISOString();
    const composition: PersonalComposition = { id, title: trimmed(entry.name), items, createdAt: stamp, updatedAt: stamp };
    const kept = byId.get(id);
    if (!kept || composition.updatedAt >= kept.updatedAt) byId.set(id, composition);
    result.migratedItems += migrated;
    result.unavailableItems += unavailable;
  });
  result.compositions = [...byId.values()];
  return result;
}

export function carryOverMessage(practices: number, unavailable: number): string {
  const first = practices > 1 ? `${practices} pratiques de la V0.11 récupérées.` : `${practices} pratique de la V0.11 récupérée.`;
  if (unavailable === 0) return first;
  const second =
    unavailable > 1
      ? `${unavailable} parties personnelles restent signalées comme indisponible.`
      : `${unavailable} partie personnelle reste signalée comme indisponible.`;
  return `${first} ${second}`;
}
