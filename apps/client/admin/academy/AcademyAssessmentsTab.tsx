import type { AssessmentImportance } from '../../content/academy-model';
import type { EditorialStatus } from '../../library/backend/academy-administration';
import type { AcademyAdminPage } from './academy-admin-page';
import { gradedTestNote, lessonChoices } from './academy-forms';
import { assessmentLine } from './academy-lists';
import { Field, NumberInput, PathSelect, StatusSelect, submitWith, TabHeading } from './AcademyContentTabs';

const IMPORTANCES: ReadonlyArray<{ value: AssessmentImportance; label: string }> = [
  { value: 'optional', label: 'Optionnel' },
  { value: 'recommended', label: 'Recommandé' },
  { value: 'required_for_qualification', label: 'Requis pour qualification' },
];

function Questions({ store }: { store: AcademyAdminPage }) {
  const form = store.state.assessmentForm.value;
  const disabled = store.state.busy.value;
  return (
    <>
      {form.questions.map((question, index) => (
        <fieldset key={index} class="academy-admin-question">
          <legend>{`Question ${index + 1}`}</legend>
          <Field label="Question">
            <textarea name="prompt" value={question.prompt} required disabled={disabled} onInput={(e) => store.editQuestion(index, { prompt: e.currentTarget.value })} />
          </Field>
          <Field label="Explication après réponse">
            <textarea name="explanation" value={question.explanation} disabled={disabled} onInput={(e) => store.editQuestion(index, { explanation: e.currentTarget.value })} />
          </Field>
          {question.options.map((option, answer) => (
            <div key={answer} class="academy-admin-line academy-admin-answer">
              <label class="academy-admin-check">
                <input
                  type="radio"
                  name={`correct-${index}`}
                  checked={option.isCorrect}
                  required
                  disabled={disabled}
                  onChange={() => store.chooseRightAnswer(index, answer)}
                />
                Bonne réponse
              </label>
              <Field label="Réponse">
                <input name="option-label" value={option.label} required disabled={disabled} onInput={(e) => store.editAnswer(index, answer, e.currentTarget.value)} />
              </Field>
            </div>
          ))}
          <button type="button" disabled={disabled} onClick={() => store.addAnswer(index)}>
            Ajouter une réponse
          </button>
        </fieldset>
      ))}
      <button type="button" disabled={disabled} onClick={store.addQuestion}>
        Ajouter une question
      </button>
    </>
  );
}

export function AssessmentsTab({ store }: { store: AcademyAdminPage }) {
  const { dashboard, assessmentForm, busy } = store.state;
  const form = assessmentForm.value;
  const disabled = busy.value;
  return (
    <section class="academy-admin-tab">
      <TabHeading eyebrow="ÉVALUATIONS" title="Quiz et tests" />
      <ul class="academy-admin-rows">
        {dashboard.value.assessments.map((assessment) => (
          <li key={assessment.id} class="academy-admin-row">
            <strong>{assessment.title}</strong>
            <span class="muted">{assessmentLine(assessment)}</span>
            <button type="button" disabled={disabled} onClick={() => store.loadAssessment(assessment)}>
              Modifier
            </button>
          </li>
        ))}
      </ul>
      <form class="academy-admin-form" onSubmit={submitWith(store.saveAssessment)}>
        <h3>{form.id ? 'Modifier une évaluation' : 'Créer une évaluation'}</h3>
        <Field label="Type">
          <select
            name="kind"
            value={form.kind}
            disabled={disabled}
            onChange={(e) => store.editAssessment({ kind: e.currentTarget.value === 'assessment' ? 'assessment' : 'practice_quiz' })}
          >
            <option value="practice_quiz">Quiz d’entraînement</option>
            <option value="assessment">Test évalué</option>
          </select>
        </Field>
        <Field label="Code">
          <input name="code" value={form.code} required disabled={disabled} onInput={(e) => store.editAssessment({ code: e.currentTarget.value })} />
        </Field>
        <Field label="Titre">
          <input name="title" value={form.title} required disabled={disabled} onInput={(e) => store.editAssessment({ title: e.currentTarget.value })} />
        </Field>
        <Field label="Description">
          <textarea name="description" value={form.description} disabled={disabled} onInput={(e) => store.editAssessment({ description: e.currentTarget.value })} />
        </Field>
        <Field label="Parcours">
          <PathSelect store={store} value={form.pathId} onChange={store.chooseAssessmentPath} />
        </Field>
        <Field label="Leçon (optionnelle)">
          <select name="lessonId" value={form.lessonId} disabled={disabled} onChange={(e) => store.editAssessment({ lessonId: e.currentTarget.value })}>
            <option value="">Aucune</option>
            {lessonChoices(dashboard.value.lessons, form.pathId).map((lesson) => (
              <option key={lesson.id} value={lesson.id}>
                {lesson.title}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Importance">
          <select
            name="importance"
            value={form.importance}
            disabled={disabled}
            onChange={(e) => store.editAssessment({ importance: IMPORTANCES.find((entry) => entry.value === e.currentTarget.value)?.value ?? 'optional' })}
          >
            {IMPORTANCES.map((entry) => (
              <option key={entry.value} value={entry.value}>
                {entry.label}
              </option>
            ))}
          </select>
        </Field>
        <Field label="Seuil (%)">
          <NumberInput name="passingPercent" value={form.passingPercent} min={0} max={100} disabled={disabled} onChange={(passingPercent) => store.editAssessment({ passingPercent })} />
        </Field>
        {/* A new assessment is saved as a draft; once saved it is published (or archived) here, as paths and lessons are. */}
        {form.id !== '' && (
          <Field label="Statut">
            <StatusSelect value={form.status as EditorialStatus} disabled={disabled} onChange={(status) => store.editAssessment({ status })} />
          </Field>
        )}
        {gradedTestNote(form) && (
          <p class="academy-admin-note">
            Les réussites déjà acquises restent valides après modification de ce test. Une nouvelle validation obligatoire nécessite une nouvelle évaluation.
          </p>
        )}
        <Questions store={store} />
        <button type="submit" class="primary" disabled={disabled || form.questions.length === 0}>
          Enregistrer
        </button>
      </form>
    </section>
  );
}
