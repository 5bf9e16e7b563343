import { House, RotateCcw } from "lucide-react";
import { Component, type ErrorInfo, Fragment, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { Button } from "./Button";
import { page_error_report } from "./page_errors";

interface BoundaryProps {
  /** The screen's route, for the log. */
  screen: string;
  children: ReactNode;
}

interface BoundaryState {
  failed: boolean;
  /** Attempts so far: each new one draws the screen from scratch. */
  attempt: number;
}

/**
 * Keeps a screen that fails to draw from blanking the whole page: the frame stays, the screen's
 * place says so and offers a new attempt or the way home, and the error goes to the log.
 */
export class ScreenBoundary extends Component<BoundaryProps, BoundaryState> {
  state: BoundaryState = { failed: false, attempt: 0 };

  static getDerivedStateFromError(): Partial<BoundaryState> {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    page_error_report(error, this.props.screen, info.componentStack ?? "");
  }

  private retry = () => this.setState((s) => ({ failed: false, attempt: s.attempt + 1 }));

  render() {
    if (this.state.failed) return <ScreenFailed onRetry={this.retry} />;
    return <Fragment key={this.state.attempt}>{this.props.children}</Fragment>;
  }
}

function ScreenFailed({ onRetry }: { onRetry: () => void }) {
  const navigate = useNavigate();
  return (
    <div className="flex h-full items-center justify-center p-6">
      <div
        role="alert"
        className="anim-rise flex max-w-[32rem] flex-col items-center gap-4 rounded-lg border border-line bg-card px-8 py-10 text-center"
      >
        <h1 className="font-serif text-[22px]">Algo deu errado nesta tela</h1>
        <p className="text-[13.5px] text-muted">
          O erro foi registrado no log do Quorvelle.
        </p>
        <div className="flex flex-wrap justify-center gap-2">
          <Button variant="primary" icon={RotateCcw} onClick={onRetry}>
            Tentar de novo
          </Button>
          <Button
            icon={House}
            onClick={() => {
              void navigate("/");
              onRetry();
            }}
          >
            Voltar ao Início
          </Button>
        </div>
      </div>
    </div>
  );
}
