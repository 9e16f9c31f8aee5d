// The page half of the bridge to the native host. The host injects this script into its window
// before any script of the page runs, after one line that sets `__VORAMELINE_BRIDGE_CONFIG__` to
// {key, origin}: the per-run key the host requires on every call, and the only origin that may
// see the bridge. The script takes that value away at once, so nothing in the page finds the
// key there. It is built as a script of its own (vite.config.ts) and imports types only.
import type { HostBridge } from './runtime';

interface BridgeConfig {
  key: string;
  origin: string;
}

interface ScriptMessageHandler {
  postMessage(message: string): Promise<unknown>;
}

type BridgeScope = typeof globalThis & {
  __VORAMELINE_BRIDGE_CONFIG__?: BridgeConfig;
  webkit?: { messageHandlers?: { vorameline?: ScriptMessageHandler } };
};

// What the host answers: {ok: value} or {err: value}.
type Envelope = { ok?: unknown; err?: unknown } | null;

type Listener = (message: unknown) => void;

const INVALID_ANSWER = 'réponse invalide de l’hôte';
const BINARY_DOOR = '/ipc/';
const KEY_HEADER = 'X-Vorameline-Key';

function hasOwn(value: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(value, key);
}

function install(scope: BridgeScope): void {
  const config = scope.__VORAMELINE_BRIDGE_CONFIG__;
  delete scope.__VORAMELINE_BRIDGE_CONFIG__;
  // Exposed only to the application's own origin; other documents never see the key.
  if (!config || location.origin !== config.origin) return;
  const handler = scope.webkit?.messageHandlers?.vorameline;
  if (!handler) return;
  const { key } = config;
  const channels = new Map<number, Channel>();
  let nextChannel = 1;

  // A channel argument: the host sends it ordered messages while the command runs.
  class Channel {
    readonly id: number;
    onmessage: Listener | undefined;
    constructor(onmessage?: Listener) {
      this.id = nextChannel++;
      this.onmessage = onmessage;
    }
  }

  const invoke = (cmd: string, args?: Record<string, unknown>): Promise<unknown> => {
    const wire: Record<string, unknown> = {};
    const opened: number[] = [];
    for (const [name, value] of Object.entries(args === undefined ? {} : args)) {
      if (value instanceof Channel) {
        channels.set(value.id, value);
        opened.push(value.id);
        wire[name] = { $channel: value.id };
      } else {
        wire[name] = value;
      }
    }
    const forget = () => opened.forEach((id) => channels.delete(id));
    // Both ways as JSON text, so that objects keep their key order.
    return handler.postMessage(JSON.stringify({ key, cmd, args: wire })).then(
      (text) => {
        forget();
        const answer = (typeof text === 'string' ? JSON.parse(text) : null) as Envelope;
        return answer && hasOwn(answer, 'ok') ? answer.ok : Promise.reject(answer ? answer.err : INVALID_ANSWER);
      },
      (error: unknown) => {
        forget();
        throw error;
      },
    );
  };

  // Commands that carry bytes: one Uint8Array argument travels raw, a byte answer comes back raw.
  const invokeBytes = async (cmd: string, args?: Record<string, unknown>): Promise<unknown> => {
    let raw: Uint8Array = new Uint8Array(0);
    const json = JSON.stringify(args === undefined ? {} : args, (_name, value: unknown) => {
      if (value instanceof Uint8Array) {
        raw = value;
        return { $bytes: true };
      }
      return value;
    });
    const text = new TextEncoder().encode(json);
    const body = new Uint8Array(4 + text.length + raw.length);
    new DataView(body.buffer).setUint32(0, text.length, true);
    body.set(text, 4);
    body.set(raw, 4 + text.length);
    const answer = await fetch(BINARY_DOOR + encodeURIComponent(cmd), {
      method: 'POST',
      headers: { [KEY_HEADER]: key },
      body,
    });
    if ((answer.headers.get('Content-Type') || '').startsWith('application/octet-stream')) {
      return new Uint8Array(await answer.arrayBuffer());
    }
    const envelope = (await answer.json()) as Envelope;
    if (envelope && hasOwn(envelope, 'ok')) return envelope.ok;
    throw envelope ? envelope.err : INVALID_ANSWER;
  };

  const deliver = (id: number, message: unknown): void => {
    const channel = channels.get(id);
    if (channel && typeof channel.onmessage === 'function') channel.onmessage(message);
  };

  const bridge = Object.freeze({ invoke, invokeBytes, Channel, deliver }) satisfies HostBridge;
  Object.defineProperty(scope, '__VORAMELINE_HOST__', { value: bridge, enumerable: false });
}

install(globalThis as BridgeScope);
