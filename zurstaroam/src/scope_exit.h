/* Clean-up on every path out of a scope. */
#ifndef ZURSTAROAM_SCOPE_EXIT_H
#define ZURSTAROAM_SCOPE_EXIT_H

namespace zur {

/* Runs a clean-up on every path out of a scope; release() keeps it from running. */
template <class F> class scope_exit {
public:
	explicit scope_exit(F f) : f_(f) {}
	~scope_exit()
	{
		if (armed_)
			f_();
	}
	void release() { armed_ = false; }
	scope_exit(const scope_exit &) = delete;
	scope_exit &operator=(const scope_exit &) = delete;

private:
	F f_;
	bool armed_ = true;
};

} /* namespace zur */

#endif /* ZURSTAROAM_SCOPE_EXIT_H */
