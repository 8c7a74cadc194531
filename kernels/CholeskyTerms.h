#pragma once

// The arithmetic of one target column's terms in the left-looking L L^T
// factorization, in one place so that every schedule of it does exactly the
// same operations and a factorization of another form (L D L^T) can replace
// them. For target t, source column c and row r > t:
//   multiplier  m = L(t,c)
//   square term m * m, summed over the walk into the pivot's sum
//   product     m * L(r,c), summed over the walk into the row's sum u (from 0.0)
//   finish      L(r,t) = (A(r,t) - u) * (1 / L(t,t))
// Each sum adds its terms one at a time in walk order; nothing is fused.
// Value is double or a vector of doubles, each lane treated as a double.

// The multiplier of a source column's entry in the target's row.
inline double TermMultiplier(double entry) { return entry; }

// What the entry adds to the target's pivot sum.
inline double TermSquare(double entry) { return entry * entry; }

// What the source adds to the sum of a row whose entry in it is value.
template <class Value>
inline Value TermProduct(double multiplier, Value value)
{
    return multiplier * value;
}

// The row's sum with one more term.
template <class Value>
inline Value TermSum(Value sum, Value term)
{
    return sum + term;
}

// The finished entry of the target from its loaded value and its whole sum.
template <class Value>
inline Value TermFinish(Value loaded, Value sum, double reciprocal)
{
    return (loaded - sum) * reciprocal;
}
