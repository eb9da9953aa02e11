#pragma once
// Per-thread contexts of the eliminations (SolverSpace::EliminationContext
// in coupling_pools.h, SolverSpaceEddy::EliminationContext in
// ac/ac_elimination.h): a type whose static Current() answers the calling
// thread's context, so that two solves on two threads never share one.

namespace SolverSpace {

// Makes `context` the calling thread's for the lifetime of the object and
// restores the former one afterwards (also when the work in between throws).
template <class Context>
class ScopedContext {
  public:
    explicit ScopedContext(const Context& context) : m_saved(Context::Current()) {
        Context::Current() = context;
    }
    ~ScopedContext() { Context::Current() = m_saved; }
    ScopedContext(const ScopedContext&) = delete;
    ScopedContext& operator=(const ScopedContext&) = delete;

  private:
    Context m_saved;
};

}  // namespace SolverSpace
