import { IMAGE_KINDS, imageKindLabel } from '../../content/shared-asset-rules';
import type { SharedImageKind } from '../../content/shared-assets';
import { AssetEntry, AssetPageFrame, CheckField, FileField, ListFilters, TextField } from './AssetPageParts';
import type { ImagesPage } from './images-page';

export interface SharedImagesPageProps {
  store: ImagesPage;
  configurationMessage: string;
}

function KindSelect({ name, label, value, onChange, withAll }: { name: string; label: string; value: string; onChange(kind: string): void; withAll: boolean }) {
  return (
    <label>
      {label}
      <select name={name} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
        {withAll && <option value="all">Tous les types</option>}
        {IMAGE_KINDS.map(([kind, kindLabel]) => (
          <option key={kind} value={kind}>
            {kindLabel}
          </option>
        ))}
      </select>
    </label>
  );
}

function ImageForm({ store }: { store: ImagesPage }) {
  const form = store.state.form.value!;
  const disabled = store.state.busy.value;
  const languages: Array<[string, string]> = [
    ['fr', 'français'],
    ['en', 'anglais'],
  ];
  return (
    <form class="shared-asset-form" onSubmit={(event) => event.preventDefault()}>
      <p class="eyebrow">{form.existing ? `IMAGE ${form.existing.code}` : 'NOUVELLE IMAGE'}</p>
      <FileField label={form.existing ? 'Remplacer le fichier' : 'Fichier PNG, JPEG ou WebP'} accept=".png,.jpg,.jpeg,.webp,image/png,image/jpeg,image/webp" disabled={disabled} onFile={store.chooseFile} />
      <CheckField label="Rogner les bords transparents (PNG et WebP)" name="trim" checked={form.trim} disabled={disabled} onChange={(trim) => store.update({ trim })} />
      <TextField label="Code" name="code" value={form.code} disabled={disabled} onInput={(code) => store.update({ code })} />
      <KindSelect name="kind" label="Type" value={form.kind} withAll={false} onChange={(kind) => store.update({ kind: kind as SharedImageKind })} />
      <TextField label="Catégorie" name="category" value={form.category} disabled={disabled} onInput={(category) => store.update({ category })} />
      <TextField label="Étiquettes (séparées par des virgules)" name="tags" value={form.tags} disabled={disabled} onInput={(tags) => store.update({ tags })} />
      {languages.map(([language, label]) => {
        const entry = form.translations[language] ?? { name: '', alt: '', caption: '' };
        return (
          <fieldset key={language} class="shared-asset-language">
            <legend>Textes en {label}</legend>
            <TextField label="Nom" name={`name-${language}`} value={entry.name} disabled={disabled} onInput={(value) => store.updateTranslation(language, 'name', value)} />
            <TextField label="Texte alternatif" name={`alt-${language}`} value={entry.alt} disabled={disabled || form.decorative} onInput={(value) => store.updateTranslation(language, 'alt', value)} />
            <TextField label="Légende" name={`caption-${language}`} value={entry.caption} disabled={disabled} onInput={(value) => store.updateTranslation(language, 'caption', value)} />
          </fieldset>
        );
      })}
      <CheckField label="Image décorative (sans texte alternatif)" name="decorative" checked={form.decorative} disabled={disabled} onChange={(decorative) => store.update({ decorative })} />
      <div class="shared-asset-actions">
        <button type="button" class="primary" disabled={disabled} onClick={() => void store.save()}>
          Enregistrer l’image
        </button>
        <button type="button" disabled={disabled} onClick={store.closeForm}>
          Annuler
        </button>
      </div>
    </form>
  );
}

function Maintenance({ store }: { store: ImagesPage }) {
  const result = store.state.maintenance.value;
  const working = store.state.analysing.value || store.state.busy.value;
  return (
    <section class="shared-image-maintenance">
      <h2>Rogner les PNG existants</h2>
      <div class="shared-asset-actions">
        <button type="button" disabled={working} onClick={() => void store.analyse()}>
          {store.state.analysing.value ? 'Analyse…' : 'Analyser les PNG'}
        </button>
        {result && result.crops.length > 0 && (
          <button type="button" class="primary" disabled={working} onClick={() => void store.cropAll()}>
            Rogner {result.crops.length} image(s)
          </button>
        )}
      </div>
      {result && <p class="shared-image-maintenance-report">{result.report}</p>}
    </section>
  );
}

// `/admin/images`: the store decides, this only shows it.
export function SharedImagesPage({ store, configurationMessage }: SharedImagesPageProps) {
  const disabled = store.state.busy.value;
  return (
    <AssetPageFrame page={store} rootClass="shared-images-page" configurationMessage={configurationMessage} signInNote="Connecte-toi avec un compte éditorial.">
      <header class="shared-asset-hero">
        <p class="eyebrow">BIBLIOTHÈQUE PARTAGÉE</p>
        <h1>Images partagées</h1>
        <button type="button" class="primary" disabled={disabled} onClick={store.newImage}>
          Nouvelle image
        </button>
      </header>
      {store.state.form.value && <ImageForm store={store} />}
      <ListFilters page={store}>
        <KindSelect name="kind-filter" label="Type" value={store.state.kindFilter.value} withAll onChange={(kind) => (store.state.kindFilter.value = kind as SharedImageKind | 'all')} />
      </ListFilters>
      <ul class="shared-asset-list">
        {store.state.visible.value.map((image) => (
          <AssetEntry key={image.id} page={store} asset={image} detail={[imageKindLabel(image.kind), image.category].filter(Boolean).join(' · ')} edit={store.editImage} />
        ))}
      </ul>
      <Maintenance store={store} />
    </AssetPageFrame>
  );
}
