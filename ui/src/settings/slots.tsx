// The settings screen's group of the cloud backup and the two-computer sync.
import { CloudBackupCard } from "../cloud/CloudBackupCard";
import { SyncCard } from "../sync/SyncCard";

/** The encrypted cloud backup and the two-computer sync: one group, always in this order. */
export function CloudAndSyncSlot() {
  return (
    <>
      <CloudBackupCard />
      <SyncCard />
    </>
  );
}
