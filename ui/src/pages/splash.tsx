import { ErrorBoundary } from "../errors/ErrorBoundary";
import { SplashAccessGuard } from "../splash/SplashAccessGuard";
import { SplashErrorScreen } from "../splash/SplashErrorScreen";
import { SplashProgressProvider } from "../splash/SplashProgress";
import { SplashScreen } from "../splash/SplashScreen";
import { UpdateGate } from "../splash/UpdateGate";

export default function SplashPage() {
  return (
    <SplashProgressProvider>
      <SplashScreen>
        <ErrorBoundary fallback={<SplashErrorScreen />}>
          <UpdateGate>
            <SplashAccessGuard />
          </UpdateGate>
        </ErrorBoundary>
      </SplashScreen>
    </SplashProgressProvider>
  );
}
