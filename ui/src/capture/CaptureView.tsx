/** Stands in for the capture window's view until the capture subsystem builds it. */
export function CaptureView() {
  return (
    <div className="flex h-full items-center justify-center p-6 text-[14px] text-muted">
      <p>A captura rápida chega numa próxima versão do Quorvelle.</p>
    </div>
  );
}
