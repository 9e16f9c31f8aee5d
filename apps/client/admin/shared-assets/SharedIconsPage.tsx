import type { ComponentChildren } from 'preact';
import type { StructuredDocument } from '../../content/documents';
import type { SharedIcon, SharedImage } from '../../content/shared-assets';
import { AssetEntry, AssetPageFrame, CheckField, FileField, ListFilters, TextField } from './AssetPageParts';
import type { IconsPage } from './icons-page';

/** What the page hands the reader to show a document as a reading would. */
export interface ReaderPreviewRequest {
  document: StructuredDocument;
  title: string;
  assets: ReadonlyMap<string, string>;
  sharedIcons: readonly SharedIcon[];
  sharedImages: readonly SharedImage[];
}

export interface SharedIconsPageProps {
  store: IconsPage;
  /** The reader's rendering of a document, handed over by the window. */
  renderPreview(request: ReaderPreviewRequest): ComponentChildren;
  configurationMessage: string;
}

function NormalisedPreview({ store }: { store: IconsPage }) {
  const preview = store.state.preview.value;
  if (preview.status === 'idle') return null;
  return (
    <div class="icon-normalise" role="status">
      {preview.status === 'working' && <p class="muted">Normalisation en cours…</p>}
      {preview.status === 'failed' && <p class="shared-asset-warning">{preview.error}</p>}
      {preview.status === 'ready' && (
        <>
          <img class="icon-normalise-preview" src={preview.url} width={128} height={128} alt="Aperçu normalisé" />
          <div>
            <p class="icon-normalise-report">{preview.report}</p>
            {preview.warnings.map((warning) => (
              <p key={warning} class="shared-asset-warning">
                {warning}
              </p>
            ))}
          </div>
        </>
      )}
    </div>
  );
}

function IconForm({ store }: { store: IconsPage }) {
  const form = store.state.form.value!;
  const disabled = store.state.busy.value;
  const fr = form.translations.fr ?? { name: '', alt: '' };
  const en = form.translations.en ?? { name: '', alt: '' };
  return (
    <form class="shared-asset-form" onSubmit={(event) => event.preventDefault()}>
      <p class="eyebrow">{form.existing ? `ICÔNE ${form.existing.code}` : 'NOUVELLE ICÔNE'}</p>
      <FileField label={form.existing ? 'Remplacer le PNG' : 'Fichier PNG'} accept=".png,image/png" disabled={disabled} onFile={store.chooseFile} />
      <CheckField label="Normaliser l’icône (carré de 512 px, marges de 8 %)" name="normalise" checked={form.normalise} disabled={disabled} onChange={store.setNormalise} />
      <NormalisedPreview store={store} />
      <TextField label="Code" name="code" value={form.code} disabled={disabled} onInput={(code) => store.update({ code })} />
      <TextField label="Nom français" name="name-fr" value={fr.name} disabled={disabled} onInput={(value) => store.updateTranslation('fr', 'name', value)} />
      <TextField label="Texte alternatif français" name="alt-fr" value={fr.alt} disabled={disabled || form.decorative} onInput={(value) => store.updateTranslation('fr', 'alt', value)} />
      <TextField label="Nom anglais" name="name-en" value={en.name} disabled={disabled} onInput={(value) => store.updateTranslation('en', 'name', value)} />
      <TextField label="Texte alternatif anglais" name="alt-en" value={en.alt} disabled={disabled || form.decorative} onInput={(value) => store.updateTranslation('en', 'alt', value)} />
      <CheckField label="Icône décorative (sans texte alternatif)" name="decorative" checked={form.decorative} disabled={disabled} onChange={(decorative) => store.update({ decorative })} />
      <TextField label="Code de catégorie" name="category-code" value={form.categoryCode} disabled={disabled} onInput={(categoryCode) => store.update({ categoryCode })} />
      <TextField
        label="Catégorie (français)"
        name="category-fr"
        value={form.categoryTranslations.fr ?? ''}
        disabled={disabled}
        onInput={(value) => store.update({ categoryTranslations: { ...form.categoryTranslations, fr: value } })}
      />
      <TextField
        label="Catégorie (anglais)"
        name="category-en"
        value={form.categoryTranslations.en ?? ''}
        disabled={disabled}
        onInput={(value) => store.update({ categoryTranslations: { ...form.categoryTranslations, en: value } })}
      />
      <TextField label="Mots-clés français (séparés par des virgules)" name="keywords-fr" value={form.keywords.fr ?? ''} disabled={disabled} onInput={(value) => store.update({ keywords: { ...form.keywords, fr: value } })} />
      <TextField label="Mots-clés anglais" name="keywords-en" value={form.keywords.en ?? ''} disabled={disabled} onInput={(value) => store.update({ keywords: { ...form.keywords, en: value } })} />
      <TextField label="Alias" name="aliases" value={form.aliases} disabled={disabled} onInput={(aliases) => store.update({ aliases })} />
      <div class="shared-asset-actions">
        <button type="button" class="primary" disabled={disabled} onClick={() => void store.save()}>
          Enregistrer l’icône
        </button>
        <button type="button" disabled={disabled} onClick={store.closeForm}>
          Annuler
        </button>
      </div>
    </form>
  );
}

function TestBench({ store, renderPreview }: Pick<SharedIconsPageProps, 'store' | 'renderPreview'>) {
  const { benchOptions, benchIcons, benchPreview, languages, active } = store.state;
  const options = benchOptions.value;
  return (
    <section class="icon-test-bench">
      <p class="eyebrow">BANC DE TEST</p>
      <h2>Aperçu réel dans le reader</h2>
      <p class="muted">{benchIcons.value.length} icône(s) sélectionnée(s) : {benchIcons.value.map((icon) => icon.code).join(', ') || '—'}</p>
      <div class="shared-asset-actions">
        <button type="button" onClick={store.addVisible}>
          Ajouter les icônes visibles
        </button>
        <button type="button" onClick={store.clearSelection}>
          Vider le test
        </button>
        <label>
          Langue du reader
          <select name="bench-language" value={options.language} onChange={(e) => store.setBenchOptions({ language: e.currentTarget.value })}>
            {languages.value.map((language) => (
              <option key={language} value={language}>
                {language}
              </option>
            ))}
          </select>
        </label>
        <CheckField label="Montrer une icône manquante" name="bench-missing" checked={options.showMissing} disabled={false} onChange={(showMissing) => store.setBenchOptions({ showMissing })} />
        <button type="button" aria-pressed={benchPreview.value} onClick={() => (benchPreview.value = !benchPreview.value)}>
          {benchPreview.value ? 'Masquer l’aperçu' : 'Afficher l’aperçu'}
        </button>
        <button type="button" class="primary" onClick={() => void store.downloadBench()}>
          Télécharger le .vome de test
        </button>
      </div>
      {benchPreview.value && (
        <div class="icon-test-preview">
          {renderPreview({ document: store.state.benchDocument.value, title: 'Diagnostic des icônes partagées', assets: new Map(), sharedIcons: active.value, sharedImages: [] })}
        </div>
      )}
    </section>
  );
}

// `/admin/icons`: the store decides, this only shows it.
export function SharedIconsPage({ store, renderPreview, configurationMessage }: SharedIconsPageProps) {
  const disabled = store.state.busy.value;
  const selected = store.state.selected.value;
  return (
    <AssetPageFrame page={store} rootClass="shared-icons-page" configurationMessage={configurationMessage} signInNote="">
      <header class="shared-asset-hero">
        <p class="eyebrow">BIBLIOTHÈQUE PARTAGÉE</p>
        <h1>Icônes partagées</h1>
        <button type="button" class="primary" disabled={disabled} onClick={store.newIcon}>
          Nouvelle icône
        </button>
      </header>
      {store.state.form.value && <IconForm store={store} />}
      <ListFilters page={store} />
      <ul class="shared-asset-list">
        {store.state.visible.value.map((icon) => (
          <AssetEntry key={icon.id} page={store} asset={icon} detail={icon.category} edit={store.editIcon}>
            {icon.status === 'published' && (
              <label class="shared-asset-check">
                <input type="checkbox" name="bench-select" checked={selected.includes(icon.code)} onChange={() => store.toggleSelected(icon.code)} />
                Tester
              </label>
            )}
          </AssetEntry>
        ))}
      </ul>
      <TestBench store={store} renderPreview={renderPreview} />
    </AssetPageFrame>
  );
}
