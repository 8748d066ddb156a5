import type { CharacterSummary, Id } from '../../api/types';

export interface CharactersViewProps {
  characters: CharacterSummary[];
  importing: boolean;
  onOpen: (id: Id) => void;
  onImport: () => void;
  /** Closes quick creation and opens the wizard. */
  onCreate: () => void;
  /** Closes the wizard and opens quick creation. */
  onQuickCreate: () => void;
  onDownload: (summary: CharacterSummary) => void;
  /** Duplicates without opening the copy. */
  onDuplicate: (summary: CharacterSummary) => void;
  onDelete: (summary: CharacterSummary) => void;
}

/** The library screen. FIXME: placeholder body until the library view lands. */
export default function CharactersView({ characters, importing, onOpen, onImport }: CharactersViewProps) {
  return (
    <section className="view characters-view">
      <header className="view-header">
        <h1 className="view-title">Персонажи</h1>
        <span className="badge">{characters.length}</span>
        <button className="btn" style={{ marginLeft: 'auto' }} disabled={importing} onClick={onImport}>
          Импорт
        </button>
      </header>
      <div className="view-body">
        <ul className="placeholder-list">
          {characters.map((c) => (
            <li key={c.id}>
              <button className="btn ghost" onClick={() => onOpen(c.id)}>
                {c.name}
              </button>
            </li>
          ))}
        </ul>
      </div>
    </section>
  );
}
