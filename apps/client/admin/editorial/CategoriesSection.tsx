import { useEffect, useState } from 'preact/hooks';
import type { ContentCategory } from '../../content/catalogue';
import { MAX_CATEGORY_ORDER, MIN_CATEGORY_ORDER, orderedCategories } from './editorial-categories';
import type { EditorialPage as EditorialPageStore } from './editorial-page';

const shownOrder = (order: number) => (Number.isNaN(order) ? '' : order);

function OrderField({ name, value, disabled, onValue }: { name: string; value: number; disabled: boolean; onValue: (order: number) => void }) {
  return (
    <label>
      Ordre
      <input
        name={name}
        type="number"
        min={MIN_CATEGORY_ORDER}
        max={MAX_CATEGORY_ORDER}
        step={1}
        value={shownOrder(value)}
        disabled={disabled}
        onInput={(e) => onValue(e.currentTarget.valueAsNumber)}
      />
    </label>
  );
}

/** An existing category: its fields are edited here and sent by "Enregistrer". */
function CategoryRow({ store, category }: { store: EditorialPageStore; category: ContentCategory }) {
  const [edited, setEdited] = useState(category);
  useEffect(() => setEdited(category), [category]);
  const disabled = store.state.busy.value;
  return (
    <li class="editorial-category" data-id={category.id} data-enabled={category.enabled ? 'true' : 'false'}>
      <code>{category.id}</code>
      <label>
        Libellé
        <input name="category-label" value={edited.label} disabled={disabled} onInput={(e) => setEdited({ ...edited, label: e.currentTarget.value })} />
      </label>
      <label>
        Description
        <input name="category-description" value={edited.description} disabled={disabled} onInput={(e) => setEdited({ ...edited, description: e.currentTarget.value })} />
      </label>
      <OrderField name="category-order" value={edited.sortOrder} disabled={disabled} onValue={(sortOrder) => setEdited({ ...edited, sortOrder })} />
      <label class="editorial-check">
        <input type="checkbox" name="category-enabled" checked={edited.enabled} disabled={disabled} onChange={(e) => setEdited({ ...edited, enabled: e.currentTarget.checked })} />
        Active
      </label>
      <button type="button" disabled={disabled} onClick={() => void store.practices.saveCategory(edited)}>
        Enregistrer
      </button>
    </li>
  );
}

function NewCategoryForm({ store }: { store: EditorialPageStore }) {
  const proposed = store.practices.state.nextOrder.value;
  const [id, setId] = useState('');
  const [label, setLabel] = useState('');
  const [description, setDescription] = useState('');
  const [order, setOrder] = useState(proposed);
  useEffect(() => setOrder(proposed), [proposed]);
  const disabled = store.state.busy.value;
  return (
    <form
      class="editorial-category-new"
      onSubmit={async (event) => {
        event.preventDefault();
        if (!(await store.practices.addCategory({ id, label, description, sortOrder: order }))) return;
        setId('');
        setLabel('');
        setDescription('');
      }}
    >
      <label>
        Identifiant
        <input name="new-category-id" value={id} disabled={disabled} onInput={(e) => setId(e.currentTarget.value)} />
      </label>
      <label>
        Libellé
        <input name="new-category-label" value={label} disabled={disabled} onInput={(e) => setLabel(e.currentTarget.value)} />
      </label>
      <label>
        Description
        <input name="new-category-description" value={description} disabled={disabled} onInput={(e) => setDescription(e.currentTarget.value)} />
      </label>
      <OrderField name="new-category-order" value={order} disabled={disabled} onValue={setOrder} />
      <button type="submit" disabled={disabled}>
        Ajouter la catégorie
      </button>
    </form>
  );
}

// "Gérer les catégories": the content categories, in the order the library shows them.
export function CategoriesSection({ store }: { store: EditorialPageStore }) {
  const categories = orderedCategories(store.state.categories.value);
  return (
    <section class="editorial-categories">
      <h2>Gérer les catégories</h2>
      <ul>
        {categories.map((category) => (
          <CategoryRow key={category.id} store={store} category={category} />
        ))}
      </ul>
      <NewCategoryForm store={store} />
    </section>
  );
}
