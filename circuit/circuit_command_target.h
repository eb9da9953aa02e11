#pragma once
// CircuitCommandTarget: what a circuit document hands certain commands to
// first (the problem that uses the circuit: its solve, save and properties
// commands, 33100-33103, 32700-32709 and 57612).

class CircuitCommandTarget {
  public:
    // True when the target handled the command (code 0) or its update
    // (code -1, `extra` the command's state, a DocumentCommandUI).
    virtual bool OnCmdMsg(unsigned id, int code, void* extra, void* handlerInfo) = 0;

  protected:
    ~CircuitCommandTarget() = default;
};
