import type { UpdateCheck } from '../../api/types';

export interface UpdateBannerProps {
  update: UpdateCheck;
  /** Hides the banner, clears the history, opens the update dialog. */
  onOpen: () => void;
  /** Opens the update's downloadUrl. */
  onDownload: () => void;
  /** Postpones the update. */
  onDismiss: () => void;
}

/** FIXME: placeholder body until the update banner lands. */
export default function UpdateBanner(props: UpdateBannerProps) {
  void props;
  return null;
}
