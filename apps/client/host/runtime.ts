// Which runtime the client layer runs in: the desktop program exposes its host bridge to the
// page; anywhere else (a browser, the Vite dev server) the client runs as the web runtime.

export type Runtime = 'desktop' | 'web';

export interface HostBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
}

export function hostBridgeOf(scope: unknown): HostBridge | null {
  if (typeof scope !== 'object' || scope === null) return null;
  const bridge = (scope as { __VORAMELINE_HOST__?: unknown }).__VORAMELINE_HOST__;
  if (typeof bridge !== 'object' || bridge === null) return null;
  return typeof (bridge as HostBridge).invoke === 'function' ? (bridge as HostBridge) : null;
}

export function detectRuntime(scope: unknown): Runtime {
  return hostBridgeOf(scope) ? 'desktop' : 'web';
}
