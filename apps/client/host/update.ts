// The client's door to the desktop host's updater: a check answers nothing or an update, which
// downloads (with progress events) and verifies the installer, installs it, and releases what
// the host keeps for it. Failures are the host's texts, passed through unchanged: the update
// controller tells a verification failure by the word "signature" in them.

import { hostBridgeOf, type HostBridge } from './runtime';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export type HeaderSource = Record<string, string> | Map<string, string> | ReadonlyArray<readonly [string, string]>;

export interface UpdateRequestOptions {
  /** Limit for the whole request, in milliseconds. */
  timeout?: number;
  headers?: HeaderSource;
}

/** Makes the channel argument through which the host sends a command's events. */
export type CreateChannel = (onmessage: (message: unknown) => void) => unknown;

type Invoke = HostBridge['invoke'];

/** What the host answers for a newer version. */
export interface UpdateHandle {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
}

export const INSTALL_BEFORE_DOWNLOAD = 'Update.install called before Update.download';

/** Headers travel as a list of [name, value] pairs. */
export function headerPairs(headers: HeaderSource): Array<[string, string]> {
  if (headers instanceof Map) return Array.from(headers.entries(), ([name, value]) => [name, value]);
  if (Array.isArray(headers)) return headers.map(([name, value]) => [name, value] as [string, string]);
  return Object.entries(headers as Record<string, string>);
}

function wireOptions(options: UpdateRequestOptions | undefined): Record<string, unknown> {
  const wire: Record<string, unknown> = {};
  if (options?.timeout !== undefined) wire.timeout = options.timeout;
  if (options?.headers !== undefined) wire.headers = headerPairs(options.headers);
  return wire;
}

export class Update {
  readonly rid: number;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;
  readonly rawJson: Record<string, unknown>;
  private bytesRid: number | undefined;
  private closed = false;

  constructor(
    private readonly invoke: Invoke,
    private readonly createChannel: CreateChannel,
    handle: UpdateHandle,
  ) {
    this.rid = handle.rid;
    this.currentVersion = handle.currentVersion;
    this.version = handle.version;
    this.date = handle.date ?? null;
    this.body = handle.body ?? null;
    this.rawJson = handle.rawJson;
  }

  /** Downloads and verifies the installer; the host keeps the verified bytes for install(). */
  async download(onEvent?: (event: DownloadEvent) => void, options?: UpdateRequestOptions): Promise<void> {
    const bytesRid = (await this.invoke('plugin:updater|download', {
      rid: this.rid,
      onEvent: this.channel(onEvent),
      ...wireOptions(options),
    })) as number;
    const previous = this.bytesRid;
    this.bytesRid = bytesRid;
    // Bytes of an earlier download are replaced; releasing them is only housekeeping.
    if (previous !== undefined) await this.release(previous).catch(() => undefined);
  }

  /** Starts the downloaded installer; the program then ends. On a failure the bytes stay for a retry. */
  async install(): Promise<void> {
    if (this.bytesRid === undefined) throw new Error(INSTALL_BEFORE_DOWNLOAD);
    await this.invoke('plugin:updater|install', { updateRid: this.rid, bytesRid: this.bytesRid });
    this.bytesRid = undefined;
  }

  async downloadAndInstall(onEvent?: (event: DownloadEvent) => void, options?: UpdateRequestOptions): Promise<void> {
    await this.invoke('plugin:updater|download_and_install', {
      rid: this.rid,
      onEvent: this.channel(onEvent),
      ...wireOptions(options),
    });
  }

  /** Releases the downloaded bytes, if any, and the update itself. */
  async close(): Promise<void> {
    if (this.closed) return;
    this.closed = true;
    const bytesRid = this.bytesRid;
    this.bytesRid = undefined;
    try {
      if (bytesRid !== undefined) await this.release(bytesRid);
    } finally {
      await this.release(this.rid);
    }
  }

  private channel(onEvent: ((event: DownloadEvent) => void) | undefined): unknown {
    return this.createChannel((message) => onEvent?.(message as DownloadEvent));
  }

  private async release(rid: number): Promise<void> {
    await this.invoke('plugin:resources|close', { rid });
  }
}

export function createUpdateAdapter(invoke: Invoke, createChannel: CreateChannel) {
  return {
    /** A newer version than the running one, or null. */
    async check(options?: UpdateRequestOptions): Promise<Update | null> {
      const answer = await invoke('plugin:updater|check', wireOptions(options));
      return answer === null || answer === undefined ? null : new Update(invoke, createChannel, answer as UpdateHandle);
    },
  };
}

export type UpdateAdapter = ReturnType<typeof createUpdateAdapter>;

type ChannelClass = new (onmessage: (message: unknown) => void) => unknown;

/** The adapter over the page's host bridge, or null outside the desktop program. */
export function hostUpdateAdapter(scope: unknown): UpdateAdapter | null {
  const bridge = hostBridgeOf(scope);
  const Channel = (bridge as { Channel?: unknown } | null)?.Channel;
  if (!bridge || typeof Channel !== 'function') return null;
  return createUpdateAdapter(
    (command, args) => bridge.invoke(command, args),
    (onmessage) => new (Channel as ChannelClass)(onmessage),
  );
}
