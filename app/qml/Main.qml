import Tembrel.App
import Tembrel.Shell

// The application's root component, as the host loads it.
AppRootView {
    viewModel: AppShell.root
}
