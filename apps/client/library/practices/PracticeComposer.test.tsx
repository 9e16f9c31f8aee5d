// @vitest-environment happy-dom
import { signal } from '@preact/signals';
import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import { emptyPersonalData } from '../account/personal-data';
import { libraryContent } from '../../testing/reading-fixtures';
import { createComposer } from './composer';
import { PracticeComposer } from './PracticeComposer';

const host = document.createElement('div');
document.body.append(host);
afterEach(() => render(null, host));

const contents = [libraryContent('a', { title: 'Alpha' }), libraryContent('b', { title: 'Bêta' })];

function composerWith(id: string | null) {
  const composer = createComposer({
    personalData: signal(emptyPersonalData()),
    accountId: () => 'compte',
    contents: () => contents,
    officialPractices: () => [],
    libraryAvailable: () => true,
    updatePersonalData: async (accountId, change) => ({ accountId, document: change(emptyPersonalData()), written: true }),
    notify: () => undefined,
    openAccount: () => undefined,
    confirm: () => true,
    read: () => undefined,
  });
  composer.update({
    id,
    title: 'Soir',
    items: [
      { id: 'p1', contentId: 'a' },
      { id: 'p2', contentId: 'b' },
      { id: 'p3', contentId: 'disparu', titleSnapshot: 'Ancien' },
    ],
  });
  return composer;
}

const labels = () => [...host.querySelectorAll('.composer-part-label')].map((label) => label.textContent);
const button = (label: string, within: ParentNode = host) => [...within.querySelectorAll('button')].find((entry) => entry.textContent === label);

describe('the practice composer', () => {
  it('lists the parts by label with their problems, and moves them', async () => {
    const composer = composerWith(null);
    render(<PracticeComposer composer={composer} contents={contents} />, host);
    expect(labels()).toEqual(['Alpha', 'Bêta', 'Ancien']);
    expect(host.textContent).toContain('1 partie est archivée, supprimée ou inaccessible : Ancien');
    expect(host.querySelector('[data-composition-item-id="p3"]')?.className).toBe('missing');
    expect(button('Supprimer')).toBeUndefined();
    button('Descendre', host.querySelector('[data-composition-item-id="p1"]') as Element)?.click();
    await Promise.resolve();
    expect(composer.draft.value?.items.map((item) => item.id)).toEqual(['p2', 'p1', 'p3']);
  });

  it('offers deletion of a saved practice and shows nothing once closed', () => {
    const composer = composerWith('saved');
    render(<PracticeComposer composer={composer} contents={contents} />, host);
    expect(button('Supprimer')).toBeDefined();
    composer.close();
    render(<PracticeComposer composer={composer} contents={contents} />, host);
    expect(host.innerHTML).toBe('');
  });
});
