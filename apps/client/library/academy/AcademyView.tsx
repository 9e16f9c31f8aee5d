import { useEffect, useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import type { ReadonlySignal } from '@preact/signals';
import { lessonLinks, sanitiseCapsule, sanitiseLesson } from '../../content/academy-lesson-html';
import type { AcademyPath, Assessment, Capsule, Lesson, LockedResource } from '../../content/academy-model';
import { parseAcademyHash, type AcademyNavigationStore } from './academy-navigation';
import {
  canSubmitQuiz,
  capsuleKindLabel,
  capsuleLessonTitle,
  feedbackRows,
  filterCapsules,
  isPathLocked,
  lessonStatus,
  overallProgress,
  pathStatus,
  prerequisiteLine,
  quizCountLine,
  quizStartLabel,
  resultLines,
  toggleLabel,
} from './academy-rules';
import { createAcademyScreen, type AcademyScreen } from './academy-screen';
import type { AcademyService } from './academy-service';
import { FOCUS_KEY_ATTRIBUTE, useFocusReturn, useReturningFocus, useViewHeading, ViewHeading } from '../../ui/focus';
import { LiveRegion } from '../../ui/LiveRegion';
import { LanguageText } from '../../ui/LanguageText';
import './academy.css';

type Open = (url: string) => void;

/** Links of the authors' HTML leave the program through the shell, like the lesson's own buttons. */
function outsideLinks(open: Open) {
  return (event: MouseEvent) => {
    const link = (event.target as Element | null)?.closest?.('a[target="_blank"]');
    const href = link?.getAttribute('href');
    if (!href) return;
    event.preventDefault();
    open(href);
  };
}

function Header({ screen }: { screen: AcademyScreen }) {
  const academy = screen.academy.value;
  const progress = academy ? overallProgress(academy) : null;
  return (
    <header class="academy-header">
      <p class="eyebrow">ACADÉMIE</p>
      <ViewHeading>Parcours d’étude</ViewHeading>
      <p class="muted">Progresse à ton rythme. Les quiz servent à t’entraîner, sans enjeu de qualification.</p>
      {progress && (
        <div class="academy-progress">
          <strong>{progress.percent}</strong> <span>Progression globale</span>
          <progress max={progress.total} value={progress.completed} aria-label={progress.barLabel} />
          <span class="muted">{progress.barLabel}</span>
        </div>
      )}
    </header>
  );
}

function Quiz({ screen, assessment }: { screen: AcademyScreen; assessment: Assessment }) {
  const { answers, result } = screen.selection.value;
  const running = screen.running.value.has(`quiz:${assessment.id}`);
  // The correction replaces the button that asked for it: focus goes to the correction.
  const feedback = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (result) feedback.current?.focus();
  }, [result !== null]);
  return (
    <div class="academy-quiz-body">
      {assessment.questions.map((question, index) => (
        <fieldset key={question.id ?? index}>
          <legend>{`${index + 1}. ${question.prompt}`}</legend>
          {question.options.map((option) => (
            <label key={option.id}>
              <input
                type="radio"
                name={`quiz-${assessment.id}-${question.id ?? index}`}
                value={option.id}
                checked={question.id !== undefined && answers[question.id] === option.id}
                disabled={result !== null || question.id === undefined}
                onChange={() => question.id !== undefined && screen.answer(question.id, option.id)}
              />
              {option.label}
            </label>
          ))}
        </fieldset>
      ))}
      <button type="button" class="primary" disabled={!canSubmitQuiz(assessment, answers, result !== null, running)} onClick={() => void screen.submitQuiz(assessment)}>
        Corriger mes réponses
      </button>
      <LiveRegion class="academy-quiz-result" text={result ? resultLines(result).join(' ') : ''} />
      {result && (
        <div class="academy-quiz-feedback" tabIndex={-1} ref={feedback}>
          <ol class="academy-feedback">
            {feedbackRows(assessment, answers, result).map((row) => (
              <li key={row.questionId} class={row.mark === '✓' ? 'right' : 'wrong'}>
                <p>
                  <span aria-hidden="true">{row.mark}</span> {row.verdict}
                </p>
                <p>{row.heading}</p>
                <p>
                  Ta réponse : <strong>{row.chosen}</strong>
                </p>
                {row.right !== null && (
                  <p>
                    Bonne réponse : <strong>{row.right}</strong>
                  </p>
                )}
                <p>Explication : {row.explanation}</p>
              </li>
            ))}
          </ol>
          <button type="button" onClick={() => screen.redoQuiz()}>
            Refaire ce quiz
          </button>
        </div>
      )}
    </div>
  );
}

function PathView({ screen, path }: { screen: AcademyScreen; path: AcademyPath }) {
  const locked = isPathLocked(path);
  const { quizId } = screen.selection.value;
  useReturningFocus();
  return (
    <section class="academy-path">
      <p class="eyebrow">PARCOURS</p>
      <h3>
        <LanguageText text={path.title} />
      </h3>
      <p><LanguageText text={path.description} /></p>
      <p class="academy-status">{pathStatus(path)}</p>
      {path.prerequisites.length > 0 && (
        <ul class="academy-prerequisites">
          {path.prerequisites.map((pre) => {
            const line = prerequisiteLine(pre);
            return (
              <li key={pre.pathId}>
                {line.lead} {line.text}
              </li>
            );
          })}
        </ul>
      )}
      {locked ? (
        <p class="academy-locked">Termine le prérequis requis avant d’ouvrir ce parcours.</p>
      ) : (
        <>
          <ol class="academy-lessons">
            {path.lessons.map((lesson, index) => (
              <li key={lesson.id}>
                <span class="step">{lesson.progress === 'completed' ? '✓' : index + 1}</span>
                <div>
                  <strong>
                    <LanguageText text={lesson.title} />
                  </strong>
                  <p class="muted"><LanguageText text={lesson.summary} /></p>
                </div>
                <span class="academy-status">{lessonStatus(path, lesson)}</span>
                <button type="button" {...{ [FOCUS_KEY_ATTRIBUTE]: `lesson:${lesson.id}` }} onClick={() => screen.openLesson(lesson.id)}>
                  Ouvrir
                </button>
              </li>
            ))}
          </ol>
          {path.assessments.length > 0 && (
            <section class="academy-quizzes">
              <h4>Quiz d’entraînement</h4>
              {path.assessments.map((assessment) => (
                <article key={assessment.id} class="academy-quiz">
                  <p class="eyebrow">QUIZ D’ENTRAÎNEMENT</p>
                  <h5>
                    <LanguageText text={assessment.title} />
                  </h5>
                  <p><LanguageText text={assessment.description} /></p>
                  <p class="muted">{quizCountLine(assessment)}</p>
                  <button type="button" onClick={() => screen.openQuiz(assessment)}>
                    {quizStartLabel(assessment)}
                  </button>
                  {quizId === assessment.id && <Quiz screen={screen} assessment={assessment} />}
                </article>
              ))}
            </section>
          )}
        </>
      )}
    </section>
  );
}

function LessonView({ screen, path, lesson, open }: { screen: AcademyScreen; path: AcademyPath; lesson: Lesson; open: Open }) {
  const index = path.lessons.findIndex((entry) => entry.id === lesson.id);
  const html = sanitiseLesson(lesson.contentReference);
  const previous = path.lessons[index - 1];
  const next = path.lessons[index + 1];
  useFocusReturn();
  const heading = useViewHeading(lesson.id);
  return (
    <section class="academy-lesson">
      <button type="button" onClick={() => screen.closeLesson()}>
        ← Retour au parcours
      </button>
      <p class="eyebrow">{`LEÇON ${index + 1} SUR ${path.lessons.length}`}</p>
      <h3 ref={heading} tabIndex={-1}>
        <LanguageText text={lesson.title} />
      </h3>
      <p><LanguageText text={lesson.summary} /></p>
      <p class="academy-status">{lessonStatus(path, lesson)}</p>
      {html ? (
        <div class="academy-lesson-content" onClick={outsideLinks(open)} dangerouslySetInnerHTML={{ __html: html }} />
      ) : (
        <p class="muted">Le contenu de cette leçon n’est pas disponible.</p>
      )}
      <div class="academy-links">
        {lessonLinks(lesson.contentReference).map((link) => (
          <button key={link.url} type="button" onClick={() => open(link.url)}>
            {`${link.label} ↗`}
          </button>
        ))}
      </div>
      <div class="academy-lesson-actions">
        <button type="button" disabled={!previous} onClick={() => previous && screen.openLesson(previous.id)}>
          ← Leçon précédente
        </button>
        <button type="button" class="primary" disabled={screen.running.value.has(`lesson:${lesson.id}`)} onClick={() => void screen.toggleLesson(lesson)}>
          {toggleLabel(lesson)}
        </button>
        <button type="button" disabled={!next} onClick={() => next && screen.openLesson(next.id)}>
          Leçon suivante →
        </button>
      </div>
    </section>
  );
}

function CapsuleCard({ screen, capsule }: { screen: AcademyScreen; capsule: Capsule }) {
  const academy = screen.academy.value!;
  return (
    <article class="academy-capsule">
      <p class="eyebrow">{capsuleKindLabel(capsule.kind)}</p>
      <p class="muted">{capsuleLessonTitle(academy, capsule)}</p>
      <h4>
        <LanguageText text={capsule.title} />
      </h4>
      <p><LanguageText text={capsule.summary} /></p>
      <button type="button" {...{ [FOCUS_KEY_ATTRIBUTE]: `capsule:${capsule.id}` }} onClick={() => screen.openCapsule(capsule)}>
        Lire
      </button>
      <button type="button" onClick={() => screen.showInLesson(capsule)}>
        Voir dans la leçon
      </button>
    </article>
  );
}

function CapsuleView({ screen, opened, open }: { screen: AcademyScreen; opened: Capsule; open: Open }) {
  useFocusReturn();
  const heading = useViewHeading(opened.id);
  const html = sanitiseCapsule(opened);
  return (
    <section class="academy-knowledge">
      <button type="button" onClick={() => screen.closeCapsule()}>
        ← Retour à « Le saviez-vous ? »
      </button>
      <p class="eyebrow">{opened.category}</p>
      <h3 ref={heading} tabIndex={-1}>
        <LanguageText text={opened.title} />
      </h3>
      <p><LanguageText text={opened.summary} /></p>
      <p class="muted">{capsuleKindLabel(opened.kind)}</p>
      {html && <div class="academy-capsule-content" onClick={outsideLinks(open)} dangerouslySetInnerHTML={{ __html: html }} />}
      <button type="button" onClick={() => screen.closeCapsule()}>
        Tous les « Le saviez-vous ? »
      </button>
      <button type="button" onClick={() => screen.showInLesson(opened)}>
        Voir dans la leçon
      </button>
    </section>
  );
}

function CapsuleList({ screen }: { screen: AcademyScreen }) {
  const academy = screen.academy.value!;
  useReturningFocus();
  const shown = filterCapsules(academy.capsules, screen.query.value);
  return (
    <section class="academy-knowledge">
      <p class="eyebrow">LE SAVIEZ-VOUS ?</p>
      <h3>À découvrir</h3>
      <p class="muted">Retrouve les ouvertures culturelles et les compléments présents dans les leçons.</p>
      <p class="academy-counter">{`${shown.length} / ${academy.capsules.length}`}</p>
      <label>
        Rechercher
        <input
          type="search"
          placeholder="Rechercher : veda, nāda, offrande, vibration…"
          value={screen.query.value}
          onInput={(event) => (screen.query.value = event.currentTarget.value)}
        />
      </label>
      {shown.length === 0 ? (
        <p class="muted">Aucun « Le saviez-vous ? » ne correspond à cette recherche.</p>
      ) : (
        shown.map((capsule) => <CapsuleCard key={capsule.id} screen={screen} capsule={capsule} />)
      )}
    </section>
  );
}

function KnowledgeView({ screen, open }: { screen: AcademyScreen; open: Open }) {
  const opened = screen.academy.value!.capsules.find((capsule) => capsule.id === screen.selection.value.capsuleId);
  return opened ? <CapsuleView screen={screen} opened={opened} open={open} /> : <CapsuleList screen={screen} />;
}

function LockedResources({ resources }: { resources: readonly LockedResource[] }) {
  return (
    <section class="academy-locked-resources">
      <h3>Ressources à débloquer</h3>
      {resources.map((resource) => (
        <article key={resource.contentId}>
          <h4>{resource.title}</h4>
          <p>{resource.message}</p>
          <p class="muted">{resource.qualificationName || 'Accès guidé'}</p>
        </article>
      ))}
    </section>
  );
}

/** What the academy needs from the window: whose academy, whether it can load, and the way out for links. */
export interface AcademyPorts {
  accountId: ReadonlySignal<string>;
  online: ReadonlySignal<boolean>;
  /** Shared with the sidebar's academy submenu. */
  navigation: AcademyNavigationStore;
  openLink(url: string): void;
}

export interface AcademyViewProps {
  ports: AcademyPorts;
  service: AcademyService;
  /** The page by default; tests give their own window. */
  scope?: Window;
}

export function AcademyView({ ports, service, scope = globalThis.window }: AcademyViewProps) {
  const screen = useMemo(
    () =>
      createAcademyScreen(service, {
        setHash: (hash) => {
          if (scope.location.hash !== hash) scope.location.hash = hash;
        },
        scrollToElement: (id) => scope.document.getElementById(id)?.scrollIntoView({ block: 'center' }),
        later: (task, ms) => void scope.setTimeout(task, ms),
      }, ports.navigation),
    [service, scope, ports.navigation],
  );

  useEffect(() => {
    const read = () => screen.follow(parseAcademyHash(scope.location.hash));
    read();
    scope.addEventListener('hashchange', read);
    return () => scope.removeEventListener('hashchange', read);
  }, [screen, scope]);

  // Loaded at each visit, and again for another account or when the network comes back.
  const accountId = ports.accountId.value;
  const online = ports.online.value;
  useEffect(() => {
    if (online) void screen.load();
  }, [screen, accountId, online]);

  const academy = screen.academy.value;
  const error = screen.error.value;
  const open: Open = (url) => ports.openLink(url);
  const errorPanel = error && (
    <p class="academy-error form-error" role="alert">
      {error}
    </p>
  );

  if (!academy) {
    return (
      <section class="academy">
        <Header screen={screen} />
        {errorPanel || <p class="muted">Chargement de l’Académie…</p>}
      </section>
    );
  }

  const target = ports.navigation.state.value.target;
  const path = screen.selectedPath();
  const lesson = screen.selectedLesson();
  return (
    <section class="academy">
      <Header screen={screen} />
      {errorPanel}
      {academy.paths.length === 0 ? (
        <div class="academy-empty">
          <h3>Aucun parcours publié</h3>
          <p class="muted">Les prochains parcours apparaîtront ici après validation éditoriale.</p>
        </div>
      ) : target.kind === 'knowledge' ? (
        <KnowledgeView screen={screen} open={open} />
      ) : path && lesson && !isPathLocked(path) ? (
        <LessonView screen={screen} path={path} lesson={lesson} open={open} />
      ) : (
        path && <PathView screen={screen} path={path} />
      )}
      {academy.lockedResources.length > 0 && <LockedResources resources={academy.lockedResources} />}
    </section>
  );
}
