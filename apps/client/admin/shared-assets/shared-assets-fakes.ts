// Stand-ins for the shared asset pages' tests: a service that records every call and answers from
// lists held in memory, a canvas that decodes files into buffers given by name, and the other ports.

import { deferred, type Deferred } from '../../testing/deferred';
import type { RgbaPixels } from '../../content/shared-asset-pixels';
import { readSharedIcon, readSharedImage, type SharedIcon, type SharedImage } from '../../content/shared-assets';
import type { UsageRow } from '../../content/shared-asset-rules';
import type { SharedAssetsAdministration } from '../../library/backend/shared-assets-administration';
import type { SharedAssetPagePorts } from './asset-page';
import type { ImageCanvas } from './image-canvas';

export const icon = (raw: Record<string, unknown>) => readSharedIcon({ id: `id-${raw.code}`, storagePath: `shared-icons/u1/${raw.code}/a.png`, ...raw }) as SharedIcon;
export const image = (raw: Record<string, unknown>) => readSharedImage({ id: `id-${raw.code}`, storagePath: `shared-images/u1/${raw.code}/a.png`, ...raw }) as SharedImage;

export interface FakeLists {
  icons?: SharedIcon[];
  images?: SharedImage[];
  usage?: UsageRow[];
}

export function fakeSharedAssets(lists: FakeLists = {}, overrides: Partial<SharedAssetsAdministration> = {}) {
  const calls: Array<[string, unknown]> = [];
  const service: SharedAssetsAdministration = {
    capabilities: async () => ({ canEdit: true, canPublish: true, isAdmin: true }),
    iconDashboard: async () => ({ assets: lists.icons ?? [], usage: lists.usage ?? [] }),
    imageDashboard: async () => ({ assets: lists.images ?? [], usage: lists.usage ?? [] }),
    saveIcon: async (saved) => icon({ id: saved.id, code: saved.code, translations: saved.translations, accessUrl: 'https://files.test/a.png' }),
    saveImage: async (saved) => image({ id: saved.id, code: saved.code, translations: saved.translations }),
    archive: async () => undefined,
    purge: async () => '',
    download: async () => new Uint8Array([1]),
    ...overrides,
  };
  const recorded = Object.fromEntries(
    Object.entries(service).map(([name, method]) => [
      name,
      (...args: unknown[]) => {
        if (name !== 'capabilities' && !name.endsWith('Dashboard')) calls.push([name, args[0]]);
        return (method as (...a: unknown[]) => unknown)(...args);
      },
    ]),
  ) as unknown as SharedAssetsAdministration;
  return { service: recorded, calls };
}

/** A canvas whose files decode into the buffers named after them; each decode may be held. */
export function fakeCanvas(buffers: Record<string, RgbaPixels>) {
  const decoded: string[] = [];
  const held = new Map<string, Deferred<void>>();
  const canvas: ImageCanvas = {
    decode: async (file) => {
      const name = (file as Blob & { name?: string }).name ?? '';
      decoded.push(name);
      await held.get(name)?.promise;
      const pixels = buffers[name];
      if (!pixels) throw new Error('Le fichier sélectionné n’a pas pu être décodé.');
      return { pixels, source: {} as CanvasImageSource, close: () => undefined };
    },
    drawSquare: async (_image, from, to, side) => new Blob([`square ${side} ${from.width}x${from.height} at ${to.x},${to.y}`], { type: 'image/png' }),
    crop: async (_image, box, mimeType) => new Blob([`crop ${box.width}x${box.height}`], { type: mimeType }),
  };
  return {
    canvas,
    decoded,
    hold: (name: string) => {
      const gate = deferred();
      held.set(name, gate);
      return gate;
    },
  };
}

export function fakePorts(service: SharedAssetsAdministration, canvas: ImageCanvas, patch: Partial<SharedAssetPagePorts> = {}) {
  const asked: string[] = [];
  const prompted: string[] = [];
  const copied: string[] = [];
  const saved: Array<{ name: string; data: Uint8Array }> = [];
  let urls = 0;
  const ports: SharedAssetPagePorts = {
    service,
    identityAvailable: () => true,
    currentIdentity: async () => ({ accountId: 'u1' }),
    signIn: async () => undefined,
    signOut: async () => undefined,
    confirm: (question) => {
      asked.push(question);
      return true;
    },
    prompt: (message, text) => void prompted.push(`${message} ${text}`),
    copyText: async (text) => void copied.push(text),
    randomUuid: () => 'new-id',
    canvas,
    objectUrls: { create: () => `blob:preview-${++urls}`, revoke: () => undefined },
    saveFile: (name, data) => void saved.push({ name, data }),
    ...patch,
  };
  return { ports, asked, prompted, copied, saved };
}

/** A file as the picker gives it. */
export const pickedFile = (name: string, bytes: Uint8Array, type: string) => Object.assign(new Blob([bytes as Uint8Array<ArrayBuffer>], { type }), { name });
