import type { ReleaseEntry, UpdateCheck } from '../../api/types';

export interface UpdateDialogProps {
  update: UpdateCheck | null;
  /** While a list, the dialog shows the release history. */
  history: ReleaseEntry[] | null;
  /** Unless the update is required: closes the dialog and clears the history. */
  onClose: () => void;
  /** Opens the address. */
  onDownload: (url: string) => void;
}

/** FIXME: placeholder body until the update dialog lands. */
export default function UpdateDialog(props: UpdateDialogProps) {
  void props;
  return null;
}
