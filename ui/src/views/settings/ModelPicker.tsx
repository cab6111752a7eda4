import { useState } from "preact/hooks";

export interface ModelPickerProps {
  id: string;
  value: string;
  /** The endpoint's models, offered whole whenever the list opens. */
  models: readonly string[];
  placeholder: string;
  describedBy: string;
  class: string;
  onInput: (model: string) => void;
}

/**
 * A text box for the model with the endpoint's list under it. The list opens
 * whole (on a click, ↓ or its button) whatever the box holds; only what is
 * typed while it is open narrows it.
 */
export function ModelPicker(props: ModelPickerProps) {
  const { id, value, models, onInput } = props;
  const [open, setOpen] = useState(false);
  const [narrowed, setNarrowed] = useState(false);
  const [active, setActive] = useState(-1);
  const listId = `${id}-choices`;
  const typed = value.trim().toLowerCase();
  const shown =
    open && narrowed ? models.filter((model) => model.toLowerCase().includes(typed)) : models;
  const expanded = open && shown.length > 0;

  const openWhole = () => {
    if (models.length === 0) return;
    setNarrowed(false);
    setActive(models.indexOf(value));
    setOpen(true);
  };
  const pick = (model: string) => {
    onInput(model);
    setOpen(false);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (!expanded) {
        openWhole();
        return;
      }
      const step = event.key === "ArrowDown" ? 1 : -1;
      setActive((at) => Math.min(shown.length - 1, Math.max(0, at + step)));
    } else if (event.key === "Enter" && expanded && shown[active] !== undefined) {
      event.preventDefault();
      pick(shown[active]);
    } else if (event.key === "Escape" && expanded) {
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    }
  };

  return (
    <div class="relative min-w-0 flex-1">
      <input
        id={id}
        type="text"
        role="combobox"
        aria-autocomplete="list"
        aria-expanded={expanded}
        aria-controls={listId}
        aria-activedescendant={expanded && active >= 0 ? `${listId}-${active}` : undefined}
        aria-describedby={props.describedBy}
        value={value}
        placeholder={props.placeholder}
        autocomplete="off"
        autocapitalize="off"
        autocorrect="off"
        spellcheck={false}
        onClick={openWhole}
        onKeyDown={onKeyDown}
        onInput={(event) => {
          onInput(event.currentTarget.value);
          setNarrowed(true);
          setActive(-1);
          setOpen(true);
        }}
        onBlur={() => setOpen(false)}
        class={props.class}
      />
      <ul
        id={listId}
        role="listbox"
        aria-label="Models"
        hidden={!expanded}
        class="absolute z-20 mt-1 max-h-60 w-full overflow-y-auto rounded-lg border border-gray-200 bg-white py-1 shadow-lg"
      >
        {shown.map((model, at) => (
          <li
            key={model}
            id={`${listId}-${at}`}
            role="option"
            aria-selected={model === value}
            // Keeps the focus in the box, so that its blur does not close the list first.
            onMouseDown={(event) => event.preventDefault()}
            onClick={() => pick(model)}
            class={`cursor-pointer truncate px-3 py-1.5 font-mono text-sm text-gray-900 hover:bg-gray-100 ${
              at === active ? "bg-gray-100" : ""
            } ${model === value ? "font-semibold" : ""}`}
          >
            {model}
          </li>
        ))}
      </ul>
    </div>
  );
}
