// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import type { SharedIcon } from '../content/shared-assets';
import { htmlDocumentOf } from '../testing/long-document';
import { DocumentPreview } from './DocumentPreview';
import { DEFAULT_READER_SETTINGS } from './model/reader-settings';

describe('document preview', () => {
  it('renders through the reading pipeline in the house IAST presentation, shared icons resolved', async () => {
    const document = htmlDocumentOf('<main class="vm-document"><p data-vm-layer="iast"><span data-vm-icon="lotus"></span>oṃ</p><img src="vorameline-asset://fig" alt="Figure"></main>');
    const icon = { code: 'lotus', status: 'published', accessUrl: 'https://files.test/lotus.png', translations: {} } as unknown as SharedIcon;
    const root = globalThis.document.createElement('div');
    await act(async () => {
      render(
        <DocumentPreview document={document} title="Rudram" assets={new Map([['fig', 'blob:figure']])} sharedIcons={[icon]} sharedImages={[]} settings={{ ...DEFAULT_READER_SETTINGS, fontScale: 120 }} />,
        root,
      );
    });
    const article = root.querySelector('.structured-document')!;
    expect(article.classList.contains('vm-iast-quillore')).toBe(true);
    expect(article.querySelector('img[src="https://files.test/lotus.png"]')).not.toBeNull();
    expect(article.querySelector('img[src="blob:figure"]')).not.toBeNull();
    expect(root.querySelector<HTMLElement>('.reader-column')?.style.getPropertyValue('--reader-scale')).toBe('1.2');
    render(null, root);
  });
});
