package com.pelmora.web3d
{
	/** The player's version, shown by the about box and the context menu. */
	public class Version
	{
		public static const NUMBER:String = "1.0";

		private var full:Boolean = false;

		public function Version()
		{
		}

		/** A full player carries its animation inside; a data-folder player reads one. */
		public function setFull(full:Boolean):void
		{
			this.full = full;
		}

		public function isFull():Boolean
		{
			return full;
		}

		public function toString():String
		{
			return NUMBER + (full ? "" : " web");
		}
	}
}
