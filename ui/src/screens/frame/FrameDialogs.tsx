import type { SettingsWithKey } from '../../api/types';
import CropDialog from '../../components/CropDialog';
import type { AppState } from '../../state/app/useAppState';
import AboutDialog from '../about-updates/AboutDialog';
import UpdateBanner from '../about-updates/UpdateBanner';
import UpdateDialog from '../about-updates/UpdateDialog';
import AiEditDialog from '../creator/AiEditDialog';
import CreatorWizard from '../creator/CreatorWizard';
import QuickCreateDialog from '../creator/QuickCreateDialog';
import Onboarding from '../onboarding/Onboarding';
import SettingsDialog from '../settings/SettingsDialog';

export type FrameDialogsProps = Pick<AppState, 'library' | 'session' | 'settingsState' | 'dispatch' | 'ops' | 'updates'> & {
  settings: SettingsWithKey;
  pinEnabled: boolean;
  /** The update banner is wanted (an optional update, not postponed). */
  bannerShown: boolean;
};

/** The dialogs and windows over the frame, and the update banner. */
export default function FrameDialogs(props: FrameDialogsProps) {
  const { library, session, settingsState, dispatch, ops, updates, settings, bannerShown } = props;
  const openCharacter = library.openCharacter;
  const aiEditShown = session.aiEditId !== null && openCharacter?.id === session.aiEditId;
  const update = updates.update;
  const updateBanner = (inline: boolean) =>
    update && (
      <UpdateBanner
        update={update}
        inline={inline}
        onOpen={updates.openDialog}
        onDownload={() => void updates.openDownload(update.downloadUrl)}
        onDismiss={updates.postponeUpdate}
      />
    );
  const close = (dialog: 'settings' | 'wizard' | 'quickCreate' | 'about') => () =>
    dispatch.session({ type: 'close', dialog });

  return (
    <>
      {session.dialogs.settings && (
        <SettingsDialog
          settings={settings}
          models={settingsState.models}
          modelsLoading={settingsState.modelsLoading}
          pinEnabled={props.pinEnabled}
          onClose={close('settings')}
          onSave={ops.saveSettings}
          onRefreshModels={() => void ops.loadModels()}
          onDeleteAllCharacters={ops.deleteAllCharacters}
          onDeleteAllChats={ops.deleteAllChats}
          onDeleteAllSettings={ops.deleteAllSettings}
          onPinChanged={(enabled) => dispatch.security({ type: 'pinChanged', enabled })}
          onLockNow={() => void ops.lockNow()}
        />
      )}
      {session.dialogs.wizard && <CreatorWizard onClose={close('wizard')} onCreated={(id) => void ops.created(id)} />}
      {session.dialogs.quickCreate && (
        <QuickCreateDialog onClose={close('quickCreate')} onCreated={(id) => void ops.created(id)} />
      )}
      {aiEditShown && openCharacter && (
        <AiEditDialog
          detail={openCharacter}
          onClose={() => dispatch.session({ type: 'aiEdit', id: null })}
          onApplied={() => void ops.aiEditApplied()}
        />
      )}
      {session.dialogs.onboarding && <Onboarding settings={settings} onFinish={ops.finishOnboarding} />}
      {session.cropSource !== null && openCharacter && (
        <CropDialog
          src={session.cropSource}
          onCancel={() => dispatch.session({ type: 'crop', src: null })}
          onDone={(url) => void ops.finishCrop(url)}
        />
      )}
      {session.dialogs.about && (
        <AboutDialog
          checkingUpdates={updates.checking}
          onClose={close('about')}
          onCheckUpdates={() => void updates.runUpdateCheck(true)}
          onOpenHistory={() => void updates.openReleaseHistory()}
          updateNotice={bannerShown && updateBanner(true)}
        />
      )}
      {bannerShown && !session.dialogs.about && updateBanner(false)}
      {updates.dialogOpen && (
        <UpdateDialog
          update={update}
          history={updates.history}
          onClose={updates.closeDialog}
          onDownload={(url) => void updates.openDownload(url)}
        />
      )}
    </>
  );
}
