import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { displayName, NOT_USED, STATE_FILTERS, type StateFilter } from '../../content/shared-asset-rules';
import type { SharedIcon, SharedImage } from '../../content/shared-assets';
import type { UploadFile } from '../../library/backend/editorial';
import type { AssetPage } from './asset-page';
import { EditorialSignInCard, PageToasts } from '../../ui/EditorialParts';
import './shared-assets.css';

type Asset = SharedIcon | SharedImage;
// The parts below read only what both pages share.
type AnyPage = AssetPage<SharedIcon> | AssetPage<SharedImage>;

export interface AssetPageFrameProps {
  page: AnyPage;
  rootClass: string;
  /** Shown when this build has no backend. */
  configurationMessage: string;
  /** Shown on the sign-in card. */
  signInNote: string;
  children: ComponentChildren;
}

// The page around its content: loading, the panels of the members who cannot reach it, the toasts.
export function AssetPageFrame({ page, rootClass, configurationMessage, signInNote, children }: AssetPageFrameProps) {
  useEffect(() => {
    void page.open();
  }, [page]);
  const phase = page.state.phase.value;
  return (
    <div class={`shared-asset-page ${rootClass}`} aria-busy={page.state.busy.value || phase === 'loading'}>
      <PageToasts class="shared-asset-toasts" toasts={page.state.toasts.value} dismiss={page.dismiss} />
      {phase === 'loading' && <p class="muted">Chargement…</p>}
      {phase === 'unconfigured' && <p class="shared-asset-notice">{configurationMessage}</p>}
      {phase === 'signed_out' && <EditorialSignInCard class="shared-asset-signin" note={signInNote} busy={page.state.busy.value} signIn={page.signIn} />}
      {phase === 'no_rights' && (
        <section class="shared-asset-notice">
          <p>Ce compte ne possède pas de droit éditorial.</p>
          <button type="button" onClick={() => void page.signOut()}>
            Se déconnecter
          </button>
        </section>
      )}
      {phase === 'failed' && (
        <section class="shared-asset-notice">
          <button type="button" onClick={() => void page.load()}>
            Réessayer
          </button>
        </section>
      )}
      {phase === 'editor' && children}
    </div>
  );
}

export function ListFilters({ page, children }: { page: AnyPage; children?: ComponentChildren }) {
  return (
    <div class="shared-asset-filters">
      <label>
        Rechercher
        <input name="search" type="search" value={page.state.search.value} onInput={(e) => (page.state.search.value = e.currentTarget.value)} />
      </label>
      <label>
        État
        <select name="state" value={page.state.stateFilter.value} onChange={(e) => (page.state.stateFilter.value = e.currentTarget.value as StateFilter)}>
          {STATE_FILTERS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </label>
      {children}
    </div>
  );
}

const STATUS_NAMES = { published: 'publié', archived: 'archivé', draft: 'brouillon' } as const;

export interface AssetEntryProps<T extends Asset> {
  page: AssetPage<T>;
  asset: T;
  /** Details of the entry beside its code (category, kind…). */
  detail: string;
  edit(asset: T): void;
  /** Extra controls (the test bench's selection). */
  children?: ComponentChildren;
}

export function AssetEntry<T extends Asset>({ page, asset, detail, edit, children }: AssetEntryProps<T>) {
  const disabled = page.state.busy.value;
  const archived = asset.status === 'archived';
  const usage = page.usageOf(asset);
  return (
    <li class="shared-asset" data-status={asset.status} data-code={asset.code}>
      {asset.accessUrl ? <img class="shared-asset-thumb" src={asset.accessUrl} alt="" /> : <span class="shared-asset-thumb" />}
      <div class="shared-asset-body">
        <p class="shared-asset-heading">
          <strong>{displayName(asset)}</strong> <code>{asset.code}</code>
          <span class="muted">
            {detail && ` · ${detail}`}
            {archived ? ' · archivée' : ''}
          </span>
        </p>
        {usage && usage.contents.length > 0 ? (
          <ul class="shared-asset-usage">
            {usage.contents.map((content) => (
              <li key={`${content.contentId}:${content.contentVersionId}`}>
                {content.title || content.contentId}
                {content.versionLabel && ` (${content.versionLabel})`} — {STATUS_NAMES[content.status]}
              </li>
            ))}
          </ul>
        ) : (
          <p class="muted">{NOT_USED}</p>
        )}
        <div class="shared-asset-actions">
          <button type="button" disabled={disabled} onClick={() => edit(asset)}>
            {archived ? 'Restaurer / modifier' : 'Modifier'}
          </button>
          {!archived && (
            <button type="button" disabled={disabled} onClick={() => void page.archive(asset)}>
              Archiver
            </button>
          )}
          {archived && (
            <button type="button" class="danger" disabled={disabled} onClick={() => void page.purge(asset)}>
              Supprimer définitivement
            </button>
          )}
          <button type="button" onClick={() => void page.copyCode(asset)}>
            Copier le code
          </button>
          {children}
        </div>
      </div>
    </li>
  );
}

/** A labelled text field of a form. */
export function TextField({ label, name, value, onInput, disabled, multiline }: { label: string; name: string; value: string; onInput(value: string): void; disabled: boolean; multiline?: boolean }) {
  return (
    <label>
      {label}
      {multiline ? (
        <textarea name={name} value={value} disabled={disabled} onInput={(e) => onInput(e.currentTarget.value)} />
      ) : (
        <input name={name} value={value} disabled={disabled} onInput={(e) => onInput(e.currentTarget.value)} />
      )}
    </label>
  );
}

/** A labelled check box of a form. */
export function CheckField({ label, name, checked, onChange, disabled }: { label: string; name: string; checked: boolean; onChange(checked: boolean): void; disabled: boolean }) {
  return (
    <label class="shared-asset-check">
      <input type="checkbox" name={name} checked={checked} disabled={disabled} onChange={(e) => onChange(e.currentTarget.checked)} />
      {label}
    </label>
  );
}

/** The file field of a form: `asset-file`. */
export function FileField({ label, accept, onFile, disabled }: { label: string; accept: string; onFile(file: UploadFile): void; disabled: boolean }) {
  return (
    <label>
      {label}
      <input
        type="file"
        name="asset-file"
        accept={accept}
        disabled={disabled}
        onChange={(event) => {
          const file = event.currentTarget.files?.[0];
          if (file) onFile(file);
        }}
      />
    </label>
  );
}
