import { LoginForm } from "../auth/LoginForm";
import { SignInLayout } from "../layout/SignInLayout";

export default function LoginPage() {
  return (
    <SignInLayout title="Sign in">
      <LoginForm />
    </SignInLayout>
  );
}
