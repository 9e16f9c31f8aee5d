// What the member chose for reading: the display settings kept in their personal data (applied at
// once, kept even when the write fails), and each document's layer choices kept on this device.

import type { Signal } from '@preact/signals';
import type { Stored } from '../library/account/account-chain';
import type { PersonalDataV1 } from '../library/account/personal-data';
import { openingLayerChoices, readLayerChoices, READING_SETTINGS_SAVE_FAILED, type ReaderLayerDefaults } from './model/layers';
import { READER_SETTINGS_SAVED, READER_SETTINGS_SAVE_FAILED } from './model/reader-theme';
import type { HtmlReaderSettings, ReaderSettings } from './model/reader-settings';

export interface ReaderPreferencesPorts {
  personalData: Signal<PersonalDataV1>;
  /** The account whose personal data is loaded; '' without one. */
  accountId(): string;
  workspace: {
    readHtmlReaderSettings(scope: string): Partial<HtmlReaderSettings>;
    writeHtmlReaderSettings(scope: string, settings: HtmlReaderSettings): Promise<void>;
    /** Applies `change` to the account's latest stored personal data; the result shows while that account is on screen. */
    updatePersonalData(accountId: string, change: (latest: PersonalDataV1) => PersonalDataV1): Promise<Stored<PersonalDataV1>>;
  };
  /** The reader-wide layer and IAST defaults, read once; none kept gives the standard ones. */
  readerDefaults(): ReaderLayerDefaults | undefined;
  notify(text: string, error?: boolean): void;
}

export function createReaderPreferences(ports: ReaderPreferencesPorts) {
  const readerDefaults: ReaderLayerDefaults = (() => {
    try {
      return ports.readerDefaults() ?? { iastMode: 'quillore' };
    } catch {
      return { iastMode: 'quillore' };
    }
  })();

  /** The choices a reading opens with: the reader-wide defaults overlaid by what was kept for it. */
  function readingChoices(scope: string): HtmlReaderSettings {
    let stored: ReturnType<typeof readLayerChoices> = null;
    try {
      stored = readLayerChoices(ports.workspace.readHtmlReaderSettings(scope));
    } catch {
      stored = null;
    }
    return openingLayerChoices(readerDefaults, stored);
  }

  async function saveReadingChoices(scope: string, settings: HtmlReaderSettings): Promise<void> {
    try {
      await ports.workspace.writeHtmlReaderSettings(scope, settings);
    } catch {
      ports.notify(READING_SETTINGS_SAVE_FAILED, true);
    }
  }

  async function saveReaderSettings(readerSettings: ReaderSettings): Promise<void> {
    const accountId = ports.accountId();
    ports.personalData.value = { ...ports.personalData.value, readerSettings };
    try {
      if (!accountId) throw new Error('no account');
      await ports.workspace.updatePersonalData(accountId, (latest) => ({ ...latest, readerSettings }));
    } catch {
      ports.notify(READER_SETTINGS_SAVE_FAILED, true);
      return;
    }
    ports.notify(READER_SETTINGS_SAVED);
  }

  return { readingChoices, saveReadingChoices, saveReaderSettings };
}

export type ReaderPreferences = ReturnType<typeof createReaderPreferences>;
