import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { isHtmlDocument } from '../content/documents';
import type { HtmlReaderSettings, ReaderSettings } from '../host/records';
import type { Reading, ReaderPorts } from './reader-ports';
import { isLayerVisible, layerLabel, readingLayers, showsIastChoice, toggleLayer } from './model/layers';
import { MEDIA_BUTTON_CLASS, readPlayRequest, type PlayRequest } from './model/media-cues';
import { notePopoverBox, notePopoverTitle } from './model/note-popover';
import { renderPart, type ReaderPart } from './model/part-pipeline';
import { applyLayers, nestHeadings, NOTE_CALL_SELECTOR, visibleHeadingIds } from './model/post-process';
import { HandsFreeBar, useHandsFree } from './HandsFree';
import { PdfViewer } from './PdfViewer';
import { OptionsDialog } from './OptionsDialog';
import { LOADING_TEXT, readingPlan } from './model/reading-opening';
import { createReadingSession } from './reading-session';
import { HELP_LINE } from './model/hands-free';
import { MediaPopover, NotePopover, type OpenMedia, type OpenNote } from './ReaderPopovers';
import { chooseMediaSource } from './model/media-source';
import { BACKGROUND_CHOICES, READER_SLIDERS, readerStyleVariables, TOC_DEPTH_CHOICES } from './model/reader-theme';
import { documentSections, partElementId, practiceHeading, readingToc, TOC_EMPTY, TOC_TITLE, type TocPart } from './model/reading-toc';
import { useEscape } from '../ui/escape';
import { useFocusReturn, useViewHeading, ViewHeading } from '../ui/focus';
import { LanguageText } from '../ui/LanguageText';
import './reader.css';

/** The reading's title is the page's second level: a document's own headings start below it. */
const DOCUMENT_TOP_HEADING = 3;

const attributesOf = (element: Element): Record<string, string> =>
  Object.fromEntries(Array.from(element.attributes, (attribute) => [attribute.name, attribute.value]));

/** The note a call points at, copied without what makes it a note in the page (id, role, return links). */
function noteCopy(target: Element): string {
  const copy = target.cloneNode(true) as Element;
  copy.removeAttribute('id');
  copy.removeAttribute('data-vm-role');
  copy.classList.remove('vm-endnote');
  for (const back of copy.querySelectorAll('a[data-vm-role="endnote-return"], a.vm-endnote-return')) back.remove();
  return copy.innerHTML;
}

function Drawer({
  ports,
  toc,
  selected,
  layers,
  choices,
  offersIast,
  onChoices,
  onOptions,
  onClose,
}: {
  ports: ReaderPorts;
  toc: ReturnType<typeof readingToc>;
  selected: number;
  layers: string[];
  choices: HtmlReaderSettings;
  offersIast: boolean;
  onChoices: (next: HtmlReaderSettings) => void;
  onOptions?: (() => void) | undefined;
  onClose: () => void;
}) {
  useFocusReturn();
  useEscape(onClose);
  const heading = useViewHeading();
  const settings = ports.personalData.value.readerSettings;
  const [draft, setDraft] = useState<ReaderSettings>(settings);
  useEffect(() => setDraft(settings), [settings]);
  const save = (patch: Partial<ReaderSettings>) => void ports.saveReaderSettings({ ...draft, ...patch });
  return (
    <aside class="reader-drawer" aria-label="Réglages de lecture">
      {onOptions && (
        <button type="button" onClick={onOptions}>
          Options
        </button>
      )}
      <section>
        <h3 ref={heading} tabIndex={-1}>
          {TOC_TITLE}
        </h3>
        <p class="muted">{HELP_LINE}</p>
        {toc.length === 0 ? (
          <p class="muted">{TOC_EMPTY}</p>
        ) : (
          <ul class="reader-toc">
            {toc.map((entry, index) => (
              <li key={entry.id} class={`level-${entry.level}${index === selected ? ' selected' : ''}`} data-toc-index={index} aria-current={index === selected ? 'true' : undefined}>
                <button type="button" onClick={() => globalThis.document.getElementById(entry.targetId)?.scrollIntoView({ behavior: 'smooth', block: 'start' })}>
                  <LanguageText text={entry.title} />
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      {layers.length > 0 && (
        <section>
          <h3>Contenu du document</h3>
          <p class="muted">Filtres</p>
          <div class="reader-toggles">
            {layers.map((layer) => {
              const shown = isLayerVisible(choices.layers, layer);
              return (
                <button key={layer} type="button" aria-pressed={shown} onClick={() => onChoices({ ...choices, layers: toggleLayer(choices.layers, layer) })}>
                  {layerLabel(layer)}
                </button>
              );
            })}
          </div>
          {offersIast && (
            <>
              <p class="muted">Présentation IAST</p>
              <div class="reader-toggles">
                {(
                  [
                    ['standard', 'Standard'],
                    ['quillore', 'Quillore'],
                  ] as const
                ).map(([mode, label]) => (
                  <button key={mode} type="button" aria-pressed={choices.iastMode === mode} onClick={() => onChoices({ ...choices, iastMode: mode })}>
                    {label}
                  </button>
                ))}
              </div>
            </>
          )}
        </section>
      )}
      <section class="reader-display">
        <h3>Affichage</h3>
        {READER_SLIDERS.map((slider) => (
          <label key={slider.field}>
            {slider.label}
            <input
              type="range"
              min={slider.min}
              max={slider.max}
              step={slider.step}
              value={draft[slider.field]}
              onInput={(e) => setDraft({ ...draft, [slider.field]: Number(e.currentTarget.value) })}
              onChange={(e) => save({ [slider.field]: Number(e.currentTarget.value) })}
            />
          </label>
        ))}
        <label>
          Fond
          <select value={draft.backgroundMode} onChange={(e) => save({ backgroundMode: e.currentTarget.value as ReaderSettings['backgroundMode'] })}>
            {BACKGROUND_CHOICES.map((choice) => (
              <option key={choice.value} value={choice.value}>
                {choice.label}
              </option>
            ))}
          </select>
        </label>
        <label>
          Sommaire
          <select value={String(draft.tocDepth)} onChange={(e) => save({ tocDepth: Number(e.currentTarget.value) as ReaderSettings['tocDepth'] })}>
            {TOC_DEPTH_CHOICES.map((choice) => (
              <option key={choice.value} value={String(choice.value)}>
                {choice.label}
              </option>
            ))}
          </select>
        </label>
      </section>
    </aside>
  );
}

/** One reading in place of the section: its parts, the drawer, the note and media pop-overs. */
export function ReaderView({ ports, reading }: { ports: ReaderPorts; reading: Reading }) {
  useFocusReturn();
  // A content opened on its PDF shows the viewer; every other reading is assembled (options first).
  const session = useMemo(
    () =>
      reading.pdfUrl
        ? null
        : createReadingSession(reading.target, () => ({
            official: ports.official.value,
            fetchDocument: (path) => globalThis.fetch(path),
            sharedIcons: ports.sharedIcons.value,
            sharedImages: ports.sharedImages.value,
            ...(ports.personal
              ? {
                  personalContents: ports.personal.contents.value,
                  personalDocuments: ports.personal.documents.value,
                  personalImageUrls: ports.personal.urls.value,
                }
              : {}),
          })),
    [reading],
  );
  useEffect(() => {
    void session?.open();
  }, [session]);
  const scope = session ? session.scope : readingPlan(reading.target).scope;
  const phase = session ? session.phase.value : 'reading';
  const assembled = session?.parts.value;
  const parts: ReaderPart[] = useMemo(
    () => assembled ?? (reading.target.type === 'content' ? [{ content: reading.target.content, pdfUrl: reading.pdfUrl }] : []),
    [assembled, reading],
  );

  const [choices, setChoices] = useState<HtmlReaderSettings>(() => ports.readingChoices(scope));
  useEffect(() => setChoices(ports.readingChoices(scope)), [scope]);
  const [note, setNote] = useState<OpenNote | null>(null);
  const [media, setMedia] = useState<OpenMedia | null>(null);
  const [drawerOpen, setDrawerOpen] = useState(false);
  const [visibleIds, setVisibleIds] = useState<Set<string> | null>(null);

  const icons = ports.sharedIcons.value;
  const images = ports.sharedImages.value;
  const rendered = useMemo(() => {
    try {
      return { html: parts.map((part, index) => renderPart(part, index, { sharedIcons: icons, sharedImages: images, partCount: parts.length })), error: '' };
    } catch (failure) {
      return { html: [], error: failure instanceof Error && failure.message ? failure.message : 'Le texte n’a pas pu être affiché.' };
    }
  }, [parts, icons, images]);

  const column = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (!column.current) return;
    applyLayers(column.current, choices.layers);
    nestHeadings(column.current, DOCUMENT_TOP_HEADING);
    setVisibleIds(visibleHeadingIds(column.current));
  }, [rendered, choices]);

  const documents = parts.map((part) => part.document);
  const layers = useMemo(() => readingLayers(documents), [parts]);
  // Assembled parts carry their occurrence prefixes in their own ids already.
  const tocParts: TocPart[] = parts.map((part, index) => ({
    title: part.content.title,
    sections: documentSections(part.document),
    idPrefix: part.resolvedHtml !== undefined ? '' : `part-${index + 1}-`,
  }));
  const settings = ports.personalData.value.readerSettings;
  const toc = readingToc(tocParts, settings.tocDepth, visibleIds);

  const control = useHandsFree(ports, {
    tocTargets: toc.map((entry) => entry.targetId),
    drawerOpen,
    setDrawerOpen,
    noteOpen: note !== null,
    closeNote: () => setNote(null),
  });

  const changeChoices = (next: HtmlReaderSettings) => {
    setChoices(next);
    void ports.saveReadingChoices(scope, next);
  };

  // The pop-over opens at once; its source follows when the device has answered whether it keeps a copy.
  const play = (request: PlayRequest) => {
    setMedia({ request, source: null });
    const kept = request.resourceId && ports.keptMediaUrl ? ports.keptMediaUrl(request.resourceId).catch(() => null) : Promise.resolve(null);
    void kept.then((keptUrl) => {
      const source = chooseMediaSource(request, keptUrl, ports.online?.value ?? true);
      setMedia((current) => (current?.request === request ? { request, source } : current));
    });
  };

  const click = (event: MouseEvent) => {
    const target = event.target instanceof Element ? event.target : null;
    // Only a button the reader built plays: a document's elements never carry its marks.
    const button = target?.closest(`button.${MEDIA_BUTTON_CLASS}`);
    if (button) {
      const request = readPlayRequest(attributesOf(button));
      if (request) {
        event.preventDefault();
        play(request);
      }
      return;
    }
    const call = target?.closest(NOTE_CALL_SELECTOR);
    if (call) {
      const id = decodeURIComponent((call.getAttribute('href') ?? '').slice(1));
      const found = id ? column.current?.querySelector(`[id="${CSS.escape(id)}"]`) : null;
      if (!found) return;
      event.preventDefault();
      setNote({
        title: notePopoverTitle(call.textContent ?? ''),
        html: noteCopy(found),
        box: notePopoverBox(event.clientX, event.clientY, globalThis.innerWidth, globalThis.innerHeight),
      });
      return;
    }
    if (target?.closest('a[data-vm-role="endnote-return"], a.vm-endnote-return')) setNote(null);
  };

  const iastClass = choices.iastMode === 'standard' ? 'vm-iast-standard' : 'vm-iast-quillore';
  return (
    <section class="reader">
      <header class="reader-bar">
        <button type="button" onClick={() => ports.closeReader()}>
          Retourner à la bibliothèque
        </button>
        <ViewHeading view={reading}>
          <LanguageText text={reading.title} />
        </ViewHeading>
        <HandsFreeBar control={control} />
        <button
          type="button"
          class="reader-drawer-tab"
          title="Menu du lecteur · touche 2"
          aria-label={drawerOpen ? 'Replier le menu du lecteur' : 'Ouvrir le menu du lecteur'}
          aria-expanded={drawerOpen}
          onClick={control.toggleDrawer}
        >
          {drawerOpen ? '‹' : '›'}
        </button>
      </header>
      {drawerOpen && (
        <Drawer
          ports={ports}
          toc={toc}
          selected={control.selected}
          layers={layers}
          choices={choices}
          offersIast={showsIastChoice(documents, choices.layers)}
          onChoices={changeChoices}
          onOptions={session?.hasOptions.value ? session.reopenOptions : undefined}
          onClose={() => setDrawerOpen(false)}
        />
      )}
      <div class="reader-column" ref={column} style={readerStyleVariables(settings)} onClick={click}>
        {phase === 'loading' && <p class="reader-loading">{LOADING_TEXT}</p>}
        {phase === 'failed' && session && <p class="reader-failure">{session.error.value}</p>}
        {rendered.error && <p class="reader-failure">{rendered.error}</p>}
        {parts.length > 1 && (
          <header class="reader-practice-header">
            {practiceHeading(parts.length)} · {reading.title}
          </header>
        )}
        {parts.map((part, index) => (
          <article key={index} id={partElementId(index)} class="reader-part">
            {part.document ? (
              <div
                class={`structured-document${isHtmlDocument(part.document) ? ` native-html-document ${iastClass}` : ''}`}
                dangerouslySetInnerHTML={{ __html: rendered.html[index] ?? '' }}
              />
            ) : part.pdfUrl ? (
              <PdfViewer url={part.pdfUrl} title={part.content.title} />
            ) : (
              <p class="reader-failure">Le texte de « {part.content.title} » n’est pas disponible sur cet appareil.</p>
            )}
          </article>
        ))}
      </div>
      {session && phase === 'options' && session.resolution.value && (
        <OptionsDialog
          resolution={session.resolution.value}
          onSelectionsChange={(selections) => void session.choose(selections)}
          onStart={() => void session.start()}
          {...(session.canCancel.value ? { onCancel: session.cancelOptions } : {})}
          onLeave={() => ports.closeReader()}
          busy={session.busy.value}
        />
      )}
      {note && <NotePopover note={note} onClose={() => setNote(null)} />}
      {media && <MediaPopover media={media} onClose={() => setMedia(null)} />}
    </section>
  );
}
