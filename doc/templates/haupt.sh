gruppe $qk$ $qg$
