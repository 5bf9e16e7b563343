// The places of the settings screen that later parts of the program fill. Each holds the card's
// title and nothing it cannot back with real data; the card that lands replaces its slot here.
import { CloudBackupCard } from "../cloud/CloudBackupCard";
import { SettingsCard } from "../kit/SettingsCard";

const LATER = "Chega numa próxima versão do Quorvelle.";

function ReservedCard({ title, kicker }: { title: string; kicker?: string }) {
  return (
    <SettingsCard kicker={kicker} title={title} desc={LATER}>
      {null}
    </SettingsCard>
  );
}

/** The encrypted cloud backup and the two-computer sync: one group, always in this order. */
export function CloudAndSyncSlot() {
  return (
    <>
      <CloudBackupCard />
      <ReservedCard kicker="Dois computadores" title="Um computador por vez, pela sua pasta" />
    </>
  );
}
