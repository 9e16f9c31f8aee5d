import type { ConditionType, TransmissionType } from '../../content/academy-model';
import type { ResourceMode } from '../../library/backend/academy-administration';
import type { AcademyAdminPage } from './academy-admin-page';
import { CONDITION_TARGET, CONDITION_TYPES, conditionCandidates, conditionsNotice, conditionTarget, TRANSMISSION_TYPES } from './academy-forms';
import { grantSituation, INDIVIDUAL_ATTRIBUTION, memberLabel, policyQualifications, qualificationLine } from './academy-lists';
import { Field, submitWith, TabHeading } from './AcademyContentTabs';

type Store = { store: AcademyAdminPage };

const conditionType = (value: string): ConditionType => CONDITION_TYPES.find((entry) => entry.type === value)?.type ?? 'path_completed';
const transmissionType = (value: string): TransmissionType => TRANSMISSION_TYPES.find((entry) => entry.type === value)?.type ?? 'academy';

function TransmissionSelect({ name, value, lastLabel, disabled, onChange }: { name: string; value: TransmissionType; lastLabel?: string; disabled: boolean; onChange(type: TransmissionType): void }) {
  return (
    <select name={name} value={value} disabled={disabled} onChange={(e) => onChange(transmissionType(e.currentTarget.value))}>
      {TRANSMISSION_TYPES.map((entry) => (
        <option key={entry.type} value={entry.type}>
          {entry.type === 'not_currently_offered' && lastLabel ? lastLabel : entry.label}
        </option>
      ))}
    </select>
  );
}

function Conditions({ store }: Store) {
  const { dashboard, qualificationForm, busy } = store.state;
  const form = qualificationForm.value;
  const disabled = busy.value;
  const notice = conditionsNotice(form);
  return (
    <fieldset class="academy-admin-list">
      <legend>Conditions (toutes requises)</legend>
      {form.conditions.map((condition, index) => (
        <div key={index} class="academy-admin-line academy-admin-condition">
          <select name="type" value={condition.type} disabled={disabled} onChange={(e) => store.changeConditionType(index, conditionType(e.currentTarget.value))}>
            {CONDITION_TYPES.map((entry) => (
              <option key={entry.type} value={entry.type}>
                {entry.label}
              </option>
            ))}
          </select>
          <select name={CONDITION_TARGET[condition.type]} value={conditionTarget(condition)} disabled={disabled} onChange={(e) => store.chooseConditionTarget(index, e.currentTarget.value)}>
            {conditionCandidates(condition.type, dashboard.value, form.id).map((candidate) => (
              <option key={candidate.id} value={candidate.id}>
                {candidate.label}
              </option>
            ))}
          </select>
          <button type="button" aria-label="Retirer" disabled={disabled} onClick={() => store.removeCondition(index)}>
            ×
          </button>
        </div>
      ))}
      <button type="button" disabled={disabled} onClick={store.addCondition}>
        Ajouter une condition
      </button>
      {notice === 'individual' && <p class="academy-admin-note">{`${INDIVIDUAL_ATTRIBUTION}. Aucun utilisateur n’est automatiquement éligible.`}</p>}
      {notice === 'condition_required' && <p class="form-error academy-admin-form-error">Une qualification automatique doit avoir au moins une condition.</p>}
    </fieldset>
  );
}

export function QualificationsTab({ store }: Store) {
  const { dashboard, qualificationForm, busy } = store.state;
  const form = qualificationForm.value;
  const disabled = busy.value;
  return (
    <section class="academy-admin-tab">
      <TabHeading eyebrow="QUALIFICATIONS" title="Conditions cumulatives" />
      <ul class="academy-admin-rows">
        {dashboard.value.qualifications.map((qualification) => (
          <li key={qualification.id} class="academy-admin-row">
            <strong>{qualification.name}</strong>
            <span class="muted">{qualificationLine(qualification)}</span>
            <button type="button" disabled={disabled} onClick={() => store.loadQualification(qualification)}>
              Modifier
            </button>
          </li>
        ))}
      </ul>
      <form class="academy-admin-form" onSubmit={submitWith(store.saveQualification)}>
        <h3>{form.id ? 'Modifier une qualification' : 'Créer une qualification'}</h3>
        <Field label="Code">
          <input name="code" value={form.code} required disabled={disabled} onInput={(e) => store.editQualification({ code: e.currentTarget.value })} />
        </Field>
        <Field label="Nom public">
          <input name="name" value={form.name} required disabled={disabled} onInput={(e) => store.editQualification({ name: e.currentTarget.value })} />
        </Field>
        <Field label="Description">
          <textarea name="description" value={form.description} disabled={disabled} onInput={(e) => store.editQualification({ description: e.currentTarget.value })} />
        </Field>
        <Field label="Attribution">
          <select
            name="grantMode"
            value={form.grantMode}
            disabled={disabled}
            onChange={(e) => store.editQualification({ grantMode: e.currentTarget.value === 'automatic' ? 'automatic' : 'manual' })}
          >
            <option value="automatic">Automatique</option>
            <option value="manual">Manuelle</option>
          </select>
        </Field>
        <Field label="Groupe technique">
          <select name="accessGroupId" value={form.accessGroupId} disabled={disabled} onChange={(e) => store.editQualification({ accessGroupId: e.currentTarget.value })}>
            <option value="">Aucun</option>
            {dashboard.value.groups
              .filter((group) => !group.archived)
              .map((group) => (
                <option key={group.id} value={group.id}>
                  {group.name}
                </option>
              ))}
          </select>
        </Field>
        <Conditions store={store} />
        <Field label="Chemin">
          <TransmissionSelect name="transmissionType" value={form.transmissionType} disabled={disabled} onChange={(transmissionType) => store.editQualification({ transmissionType })} />
        </Field>
        <Field label="Explication utilisateur">
          <textarea name="transmissionText" value={form.transmissionText} disabled={disabled} onInput={(e) => store.editQualification({ transmissionText: e.currentTarget.value })} />
        </Field>
        <button type="submit" class="primary" disabled={disabled || conditionsNotice(form) === 'condition_required'}>
          Enregistrer
        </button>
      </form>
    </section>
  );
}

export function ResourcesTab({ store }: Store) {
  const { dashboard, resourceEdits, busy } = store.state;
  const disabled = busy.value;
  const qualifications = policyQualifications(dashboard.value.qualifications);
  return (
    <section class="academy-admin-tab">
      <TabHeading eyebrow="VISIBILITÉ DES RESSOURCES" title="Visible verrouillée ou cachée" />
      <p>La politique explique le chemin ; les droits de lecture restent ceux du groupe technique.</p>
      {dashboard.value.resources.length === 0 && <p class="muted">Publie d’abord un contenu officiel.</p>}
      {dashboard.value.resources.map((resource) => {
        const edit = resourceEdits.value[resource.id];
        if (!edit) return null;
        return (
          <form key={resource.id} class="academy-admin-form academy-admin-resource" onSubmit={submitWith(() => store.saveResource(resource))}>
            <h3>{resource.title}</h3>
            <Field label="Découverte sans droit">
              <select
                name="mode"
                value={edit.mode}
                disabled={disabled}
                onChange={(e) => store.editResource(resource.id, { mode: (e.currentTarget.value === 'hidden' ? 'hidden' : 'locked') satisfies ResourceMode })}
              >
                <option value="locked">Visible mais verrouillée</option>
                <option value="hidden">Cachée</option>
              </select>
            </Field>
            <Field label="Qualification nécessaire">
              <select name="qualificationId" value={edit.qualificationId} disabled={disabled} onChange={(e) => store.editResource(resource.id, { qualificationId: e.currentTarget.value })}>
                <option value="">Aucune</option>
                {qualifications.map((qualification) => (
                  <option key={qualification.id} value={qualification.id}>
                    {qualification.name}
                  </option>
                ))}
              </select>
            </Field>
            <Field label="Chemin">
              <TransmissionSelect name="pathType" value={edit.pathType} lastLabel="Non proposé" disabled={disabled} onChange={(pathType) => store.editResource(resource.id, { pathType })} />
            </Field>
            <Field label="Explication">
              <textarea
                name="message"
                value={edit.message}
                placeholder="Accessible après le parcours…"
                disabled={disabled}
                onInput={(e) => store.editResource(resource.id, { message: e.currentTarget.value })}
              />
            </Field>
            <button type="submit" class="primary" disabled={disabled}>
              Enregistrer la visibilité
            </button>
          </form>
        );
      })}
    </section>
  );
}

export function GrantsTab({ store }: Store) {
  const { dashboard, memberId, busy } = store.state;
  const disabled = busy.value;
  const userId = memberId.value;
  return (
    <section class="academy-admin-tab">
      <TabHeading eyebrow="ATTRIBUTIONS" title="Éligibilité et historique" />
      <Field label="Compte">
        <select name="userId" value={userId} onChange={(e) => (memberId.value = e.currentTarget.value)}>
          {dashboard.value.profiles.map((profile) => (
            <option key={profile.id} value={profile.id}>
              {memberLabel(profile)}
            </option>
          ))}
        </select>
      </Field>
      {userId && (
        <ul class="academy-admin-rows">
          {dashboard.value.qualifications.map((qualification) => {
            const situation = grantSituation(dashboard.value, userId, qualification);
            return (
              <li key={qualification.id} class="academy-admin-row academy-grant" data-problem={situation.problem ? 'true' : undefined}>
                <strong>{qualification.name}</strong>
                <span class="muted">{situation.text}</span>
                <span class="academy-grant-status">{situation.status}</span>
                {situation.action?.kind === 'grant' && (
                  <button type="button" class="primary" disabled={disabled || !situation.action.enabled} onClick={() => void store.grant(qualification)}>
                    Attribuer
                  </button>
                )}
                {situation.action?.kind === 'revoke' && (
                  <button type="button" disabled={disabled} onClick={() => void store.revoke(qualification)}>
                    Révoquer
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
