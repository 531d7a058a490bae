/*
 * Binds, once per process, the transaction manager entry point that a coordinator library
 * provides, through a loader that can be swapped. A single binding, guarded by one lock, holds the
 * loader, the loaded library and the entry. Until InitMSDTC succeeds, and again after FreeMSDTC,
 * the entry raises "Function is not linked". DtcGetTransactionManagerEx copies the entry under the
 * lock and calls it outside, so the call never holds the lock.
 */
#include "dac/core/server/transaction_coordinator.h"

#include "dac/framework/classes/exceptions.h"
#include "platform/process/critical_section.h"

namespace dac {

namespace {

HResult NotLinked(std::shared_ptr<ITransactionDispenser>&) { throw Exception("Function is not linked"); }

struct CoordinatorBinding {
  plat::CriticalSection lock;
  TCoordinatorLibraryLoader loader;
  std::unique_ptr<ICoordinatorLibrary> library;
  TDtcGetTransactionManagerEx entry = NotLinked;
  bool loaded = false;
};

CoordinatorBinding& Binding() {
  // A function-local static, built on first use; the language makes that first construction
  // thread-safe.
  static CoordinatorBinding binding;
  return binding;
}

}  // namespace

TCoordinatorLibraryLoader SetCoordinatorLibraryLoader(TCoordinatorLibraryLoader loader) {
  CoordinatorBinding& binding = Binding();
  plat::CriticalSectionGuard guard(binding.lock);
  // Returns the previous loader; a library already loaded stays until FreeMSDTC.
  std::swap(binding.loader, loader);
  return loader;
}

void InitMSDTC() {
  CoordinatorBinding& binding = Binding();
  plat::CriticalSectionGuard guard(binding.lock);
  if (binding.loaded) return;
  // With no loader installed, the library counts as not found.
  std::unique_ptr<ICoordinatorLibrary> library = binding.loader ? binding.loader() : nullptr;
  if (!library) throw Exception("Can not find xolehlp.dll");
  // A library without the entry leaves the not-linked stub in place but still counts as loaded, so
  // calls keep raising until FreeMSDTC and a new InitMSDTC.
  if (TDtcGetTransactionManagerEx entry = library->FindTransactionManagerEntry()) binding.entry = std::move(entry);
  binding.library = std::move(library);
  binding.loaded = true;
}

void FreeMSDTC() {
  CoordinatorBinding& binding = Binding();
  plat::CriticalSectionGuard guard(binding.lock);
  if (!binding.loaded) return;
  // The stub goes back before the library is released, so the binding never holds an entry whose
  // library is gone.
  binding.entry = NotLinked;
  binding.library.reset();
  binding.loaded = false;
}

HResult DtcGetTransactionManagerEx(std::shared_ptr<ITransactionDispenser>& dispenser) {
  TDtcGetTransactionManagerEx entry;
  {
    CoordinatorBinding& binding = Binding();
    plat::CriticalSectionGuard guard(binding.lock);
    entry = binding.entry;
  }
  return entry(dispenser);
}

}  // namespace dac
