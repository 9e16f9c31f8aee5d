import { describe, expect, it } from 'vitest';
import { detectRuntime, hostBridgeOf } from './runtime';

describe('runtime detection', () => {
  it.each([
    ['a page with the host bridge', { __VORAMELINE_HOST__: { invoke: async () => null } }, 'desktop'],
    ['a plain browser page', {}, 'web'],
    ['a bridge without invoke', { __VORAMELINE_HOST__: {} }, 'web'],
    ['a bridge that is not an object', { __VORAMELINE_HOST__: 'invoke' }, 'web'],
    ['no global scope at all', undefined, 'web'],
  ])('%s runs as %s', (_label, scope, expected) => {
    expect(detectRuntime(scope)).toBe(expected);
  });

  it('hands back the bridge itself so calls reach the host', async () => {
    const calls: string[] = [];
    const scope = { __VORAMELINE_HOST__: { invoke: async (cmd: string) => (calls.push(cmd), 'ok') } };
    await expect(hostBridgeOf(scope)?.invoke('desktop_storage_status')).resolves.toBe('ok');
    expect(calls).toEqual(['desktop_storage_status']);
  });
});
